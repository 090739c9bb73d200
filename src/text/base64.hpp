#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace zn::text {

// Standard Base64 ("+" and "/", "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);

// Decodes standard Base64 with its "=" padding (length a multiple of four,
// no white space); the error says what is wrong and where.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace zn::text
