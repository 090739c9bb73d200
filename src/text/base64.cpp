#include "text/base64.hpp"

#include <openssl/evp.h>

namespace zn::text {

std::string base64_encode(std::string_view bytes) {
    constexpr std::size_t kChunk = 3 << 20;  // a multiple of 3: no padding inside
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

}  // namespace zn::text
