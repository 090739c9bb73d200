#pragma once
// The application definition: the program's identity, its two windows, the
// security settings of their pages and the embedded web interface. Built once
// at start-up of the windowed application and never changed.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/assets.hpp"

namespace zn::shell {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct WindowSpec {
    std::string_view label;
    std::string_view title;
    int width = 0, height = 0;          // restored size
    int min_width = 0, min_height = 0;
    bool maximized = true;
    bool visible = true;
    Rgba background;
};

struct AppDefinition {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::array<WindowSpec, 2> windows;
    std::span<const EmbeddedFile> assets;
};

// The pages are served under this scheme and host; nothing else may be shown.
inline constexpr std::string_view APP_SCHEME = "zentrik";
inline constexpr std::string_view APP_ORIGIN = "zentrik://app";
inline constexpr std::string_view APP_START_URL = "zentrik://app/index.html";

AppDefinition generate_app_context();

// Builds the definition on a short-lived thread with an 8 MiB stack and waits
// for it. Ends the process with code 101 when that thread cannot run.
AppDefinition build_app_definition();

// True for a URL of the application's own pages.
bool is_app_url(std::string_view url);

// The pages' Content-Security-Policy: scripts only from the application
// (never inline), media and fetches also from the local media server.
std::string content_security_policy(std::string_view media_origin);

}  // namespace zn::shell
