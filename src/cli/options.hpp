#pragma once
// The headless command line: its option map, the scan that builds it, and the
// readers of option values.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "core/records.hpp"

namespace zn::cli {

// Canonical option name -> value exactly as given; a later occurrence replaces an earlier one.
using CliOptions = std::map<std::string, std::string, std::less<>>;

// Scans the whole argument list (program path included).
CliOptions scan_cli_options(const std::vector<std::string>& args);
std::optional<std::string> cli_option(const CliOptions& opts, std::string_view name);

// True exactly for y / 1 / on / yes / true (trimmed, any case); never fails.
bool parse_cli_bool(std::string_view s);
Result<VoiceMode> parse_cli_mode(std::string_view s);
Result<ModelSize> parse_cli_whisper(std::string_view s);
// Plain decimal notation of a double (optional sign, fraction, exponent; no blanks).
std::optional<double> parse_cli_decimal(std::string_view s);
// Decimal digits with an optional leading "+", at most 4294967295.
std::optional<std::uint32_t> parse_cli_u32(std::string_view s);

// The `voice` option when given (even empty), else the configured current voice of the source.
std::string cli_voice_id(const std::optional<std::string>& voice, const AppConfig& cfg);

// Applies the setting overrides to the loaded configuration (memory only), in a
// fixed order; the first value that does not read fails.
Status apply_cli_overrides(const CliOptions& opts, AppConfig& cfg);

// Subtitle lines -> timeline rows with a gap row before each line that starts
// more than 0.05 s after the previous one; gaps up to `gap_threshold` are kept.
std::vector<TimelineItem> build_cli_timeline(const std::vector<SubLine>& lines, double gap_threshold, bool muted);

}  // namespace zn::cli
