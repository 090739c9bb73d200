#pragma once
// The web interface, embedded into the program when it is built: one entry
// per file of the interface's build output, keyed by its path ("/index.html",
// "/assets/index-<hash>.js").
#include <optional>
#include <span>
#include <string_view>

namespace zn::shell {

struct EmbeddedFile {
    std::string_view path;
    std::span<const unsigned char> data;
};

// Every embedded file (generated at build time).
std::span<const EmbeddedFile> embedded_assets();

// The file of exactly this path; "/" stands for "/index.html".
std::optional<EmbeddedFile> find_asset(std::string_view path);

// The content type by the path's extension.
std::string_view asset_content_type(std::string_view path);

}  // namespace zn::shell
