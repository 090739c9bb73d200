#pragma once
// The subtitle style names "PingFang SC", which a Linux machine lacks. Left to
// fontconfig, the burn (libass) then takes a Latin face for Latin text and a
// CJK face for Chinese, and the page yet another: the preview would not show
// what the output burns. The program's own fontconfig file, laid over the one
// in force, lets that family stand for one installed face with both scripts;
// a machine that has the real family keeps it.
#include <filesystem>
#include <string>
#include <string_view>

namespace zn::platform {

inline constexpr const char* kFontConfigVariable = "FONTCONFIG_FILE";
inline constexpr const char* kFontConfigName = "fonts.conf";
// The system's configuration, found in fontconfig's own folder.
inline constexpr const char* kSystemFontConfig = "fonts.conf";

// The configuration: `base` (the file otherwise in force) included, then the
// family aliased to the face that stands for it.
std::string font_alias_config(std::string_view base);

// Writes the configuration into `folder` (when it is not there already) and
// points FONTCONFIG_FILE at it, for this process and so for every child (the
// page engine's processes, ffmpeg). A FONTCONFIG_FILE already set stays in
// force beneath it. Nothing changes when the file cannot be written. Call
// before any thread starts.
void use_font_aliases(const std::filesystem::path& folder);

}  // namespace zn::platform
