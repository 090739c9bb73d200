#pragma once
#include <string>
#include <string_view>

namespace zn::text {

// Standard Base64 ("+" and "/", "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);

}  // namespace zn::text
