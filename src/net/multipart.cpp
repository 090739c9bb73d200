/*
 * Builds multipart/form-data bodies and the matching Content-Type value. header_param escapes each
 * name and file name before it goes inside a quoted header parameter.
 */
#include "net/multipart.hpp"

namespace zn::net {

namespace {

// Only ", CR and LF are escaped, so a"b becomes a%22b. Every other byte, including non-ASCII, is
// copied unchanged.
std::string header_param(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '"': out += "%22"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string multipart_body(std::string_view boundary, const std::vector<MultipartPart>& parts) {
    std::string body;
    for (const auto& p : parts) {
        body += "--";
        body += boundary;
        body += "\r\nContent-Disposition: form-data; name=\"" + header_param(p.name) + "\"; filename=\"" +
                header_param(p.filename) + "\"\r\n";
        body += "Content-Type: " + p.content_type + "\r\n\r\n";
        // Part data goes in raw, so the boundary must be chosen so that it does not occur in any
        // part.
        body += p.data;
        body += "\r\n";
    }
    body += "--";
    body += boundary;
    body += "--\r\n";
    return body;
}

std::string multipart_content_type(std::string_view boundary) {
    return "multipart/form-data; boundary=" + std::string(boundary);
}

}  // namespace zn::net
