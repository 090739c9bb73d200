#include "text/xml_escape.hpp"

namespace zn::text {

std::string xml_escape(std::string_view s, bool attribute) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += attribute ? "&apos;" : "'"; break;
            case '"': out += attribute ? "&quot;" : "\""; break;
            default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace zn::text
