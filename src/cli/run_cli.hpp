#pragma once
// The headless run: one video from phase 1 to the rendered output, progress on standard output.
#include <filesystem>
#include <string>
#include <utility>

#include "cli/options.hpp"
#include "config_store/app_config.hpp"
#include "core/error.hpp"

namespace zn::cli {

// The settings line printed before phase 1 (without its line feed).
std::string cli_settings_line(const AppConfig& cfg, const std::string& voice_id, bool burn_subs);

// Output denoising by cfg denoise.output_mode: "on", "off", else the noise check
// (a failing check means off). Answers the decision and, when on, its reason.
std::pair<bool, std::string> decide_output_denoise(const AppConfig& cfg, const std::filesystem::path& video);

// Moves the rendered video into `folder` (created when missing); answers where it ended up.
Result<std::filesystem::path> move_into_output(const std::filesystem::path& rendered,
                                               const std::filesystem::path& folder);

// The renders the command line can run: the original and the synthesized voice
// (with a voice id, from a source that synthesizes). Recording fails with its text.
Status check_render_mode(VoiceMode mode, VoiceSource source, const std::string& voice_id);

// The whole run; answers the final output video.
Result<std::filesystem::path> run_cli(const CliOptions& opts);

}  // namespace zn::cli
