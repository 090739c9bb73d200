#pragma once
// multipart/form-data bodies, built byte for byte (sent by http_request as
// plain bytes with multipart_content_type).
#include <string>
#include <string_view>
#include <vector>

namespace zn::net {

struct MultipartPart {
    std::string name;
    std::string filename;  // sent as filename="" when empty
    std::string content_type;
    std::string data;
};

// Every part: "--<boundary>", a Content-Disposition line with the name and the
// file name in double quotes, a Content-Type line, an empty line (each line
// ended by CRLF), then its data and CRLF; after the parts "--<boundary>--" and
// CRLF. A double quote, CR or LF inside a name or file name is
// percent-encoded, so outside text cannot end the header line or the value.
std::string multipart_body(std::string_view boundary, const std::vector<MultipartPart>& parts);

// "multipart/form-data; boundary=<boundary>"
std::string multipart_content_type(std::string_view boundary);

}  // namespace zn::net
