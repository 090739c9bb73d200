#pragma once
// Outside text inside XML (SSML, configuration files): the characters that
// would end or start markup written as entities.
#include <string>
#include <string_view>

namespace zn::text {

// "&", "<" and ">" always; with `attribute` (a value between quotes of either
// kind) the quotes too.
std::string xml_escape(std::string_view s, bool attribute);

}  // namespace zn::text
