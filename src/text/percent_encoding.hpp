#pragma once
// A path as it stands in a URL: unreserved characters and "/" kept, every other
// byte written as %XX (upper-case hex).
#include <string>
#include <string_view>

namespace zn::text {

std::string percent_encode_path(std::string_view path);

}  // namespace zn::text
