#pragma once
// Digests of bytes and of whole files as lower-case hexadecimal text, and
// the hexadecimal digits both ways.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zn::text {

enum class DigestKind { Md5, Sha256 };

// The bytes as lower-case hexadecimal text, two digits per byte.
std::string hex_text(std::string_view bytes);

// The value (0-15) of a hexadecimal digit of either case; -1 for any other character.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digest of the bytes; empty when the digest facility fails.
std::string digest_hex(std::string_view bytes, DigestKind kind);
// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// The digest of the whole file, read in pieces; none when it cannot be read.
std::optional<std::string> file_digest_hex(const std::filesystem::path& p, DigestKind kind);

}  // namespace zn::text
