/*
 * Looks up embedded interface files by exact path with a linear scan and maps a path's extension
 * to a content type.
 */
#include "shell/assets.hpp"

namespace zn::shell {

std::optional<EmbeddedFile> find_asset(std::string_view path) {
    if (path == "/") path = "/index.html";
    for (const auto& f : embedded_assets())
        if (f.path == path) return f;
    return std::nullopt;
}

std::string_view asset_content_type(std::string_view path) {
    auto dot = path.rfind('.');
    // Only the text after the last dot counts, case-sensitively: "a.min.js" gives text/javascript,
    // while "A.JS" or a dotless path falls through to octet-stream.
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot);
    if (ext == ".html") return "text/html";
    if (ext == ".js") return "text/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    if (ext == ".woff2") return "font/woff2";
    if (ext == ".json") return "application/json";
    return "application/octet-stream";
}

}  // namespace zn::shell
