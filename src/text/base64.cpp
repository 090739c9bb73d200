/*
 * Standard Base64 in both directions. Encoding hands the work to OpenSSL's EVP_EncodeBlock in
 * chunks. Decoding is done by hand: a 24-bit accumulator takes six bits per symbol, the padding
 * rules are strict, and the error names the first bad offset. Empty input gives empty output both
 * ways.
 */
#include "text/base64.hpp"

#include <openssl/evp.h>

#include <cstdint>

namespace zn::text {

std::string base64_encode(std::string_view bytes) {
    // Chunks keep each length within EVP_EncodeBlock's int argument. Since each chunk is a
    // multiple of 3, each one encodes to whole groups and the pieces join without padding.
    constexpr std::size_t kChunk = 3 << 20;  // a multiple of 3: no padding inside
    // Four characters per started 3-byte group; 5 bytes take 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    std::size_t written = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        auto part = bytes.substr(at, kChunk);
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                            reinterpret_cast<const unsigned char*>(part.data()), static_cast<int>(part.size())));
    }
    out.resize(written);
    return out;
}

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::expected<std::string, std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected("invalid length " + std::to_string(text.size()));
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    const std::size_t data_len = text.size() - pad;
    for (std::size_t i = 0; i < data_len; ++i) {
        int v = sextet(text[i]);
        if (v < 0) return std::unexpected("invalid byte at offset " + std::to_string(i));
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        // Every fourth symbol completes 24 bits, which yield three bytes.
        if (i % 4 == 3) {
            out.push_back(static_cast<char>(acc >> 16));
            out.push_back(static_cast<char>((acc >> 8) & 0xff));
            out.push_back(static_cast<char>(acc & 0xff));
            acc = 0;
        }
    }
    // The last group: 2 or 3 symbols carry 1 or 2 bytes; the bits left over must be zero.
    if (pad == 2) {
        // Two symbols hold 12 bits: the top 8 are the byte and the low 4 must be zero. Example:
        // "QQ==" gives acc 0x410, and 0x410 >> 4 is 0x41 ("A").
        if (acc & 0xf) return std::unexpected("invalid last symbol at offset " + std::to_string(data_len - 1));
        out.push_back(static_cast<char>(acc >> 4));
    } else if (pad == 1) {
        // Three symbols hold 18 bits: the top 16 are two bytes and the low 2 must be zero.
        if (acc & 0x3) return std::unexpected("invalid last symbol at offset " + std::to_string(data_len - 1));
        out.push_back(static_cast<char>(acc >> 10));
        out.push_back(static_cast<char>((acc >> 2) & 0xff));
    }
    return out;
}

}  // namespace zn::text
