/*
 * Percent-encodes a path byte by byte for a URL, keeping ASCII letters, digits, "-._~" and "/".
 */
#include "text/percent_encoding.hpp"

namespace zn::text {

std::string percent_encode_path(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char ch : path) {
        bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                    ch == '.' || ch == '_' || ch == '~' || ch == '/';
        if (keep) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            // Example: a space gives "%20"; each byte of a multi-byte UTF-8 character is encoded
            // on its own, so 0xC3 gives "%C3".
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

}  // namespace zn::text
