/*
 * Turns the argument list into a map of canonical option names, reads typed values from it and
 * folds them into the loaded configuration. scan_cli_options keeps only known names, each paired
 * with the argument after it. The parse helpers either normalize text (trimmed, ASCII lower-cased)
 * or accept only a complete number. apply_cli_overrides writes the results into AppConfig, and
 * build_cli_timeline turns subtitle lines into rows for the headless render.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace zn::cli {

namespace {

// The 18 long names; a token that is neither one of these nor a short alias is never stored.
constexpr std::array<std::string_view, 18> OPTION_NAMES = {
    "video", "mode", "voice", "tts-model", "tts-speed", "whisper", "compute", "gap", "burn-subs",
    "sub-bg", "sub-font", "sub-size", "sub-color", "sub-outline", "sub-outline-color", "output", "ds-key", "mm-key"};

// The five one-letter aliases are checked first; e.g. "-x" or a stray positional argument gives
// none and is skipped by the scan.
std::optional<std::string_view> canonical_name(std::string_view name) {
    if (name == "v") return "video";
    if (name == "o") return "output";
    if (name == "g") return "gap";
    if (name == "m") return "mode";
    if (name == "w") return "whisper";
    for (auto n : OPTION_NAMES)
        if (n == name) return n;
    return std::nullopt;
}

// Trimmed and ASCII lower-cased.
std::string normalized(std::string_view s) {
    std::string t = text::trim_unicode_ws(s);
    // The cast to unsigned char keeps std::tolower defined for UTF-8 bytes above 0x7F; only ASCII
    // letters change.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t;
}

}  // namespace

CliOptions scan_cli_options(const std::vector<std::string>& args) {
    CliOptions opts;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        while (name.starts_with('-')) name.remove_prefix(1);
        auto canon = canonical_name(name);
        if (!canon) continue;
        // A known name as the last argument has no value and ends the scan without an entry.
        if (i + 1 >= args.size()) break;
        // The next argument is taken as the value even when it looks like an option: "--gap
        // --mode" stores "--mode" as gap and skips it; a repeated option keeps its last value.
        opts.insert_or_assign(std::string(*canon), args[i + 1]);
        ++i;
    }
    return opts;
}

std::optional<std::string> cli_option(const CliOptions& opts, std::string_view name) {
    auto it = opts.find(name);
    if (it == opts.end()) return std::nullopt;
    return it->second;
}

bool parse_cli_bool(std::string_view s) {
    auto t = normalized(s);
    // Any other text, including "no" and the empty string, reads as false.
    return t == "y" || t == "1" || t == "on" || t == "yes" || t == "true";
}

Result<VoiceMode> parse_cli_mode(std::string_view s) {
    auto t = normalized(s);
    if (t == "original") return VoiceMode::Original;
    if (t == "clone") return VoiceMode::Clone;
    if (t == "recording") return VoiceMode::Recording;
    return fail(AppError::Invalid(fmt::format("--mode 仅支持 original / clone（收到 {}）", t)));
}

Result<ModelSize> parse_cli_whisper(std::string_view s) {
    auto t = normalized(s);
    if (t == "small") return ModelSize::Small;
    if (t == "medium") return ModelSize::Medium;
    // "large" is accepted as another name for LargeV3.
    if (t == "large" || t == "large-v3") return ModelSize::LargeV3;
    return fail(AppError::Invalid(fmt::format("--whisper 仅支持 small / medium / large-v3（收到 {}）", t)));
}

std::optional<double> parse_cli_decimal(std::string_view s) {
    std::string_view body = s;
    // std::from_chars does not accept a leading "+", so one is removed first; the check below
    // stops "+-3" from becoming "-3".
    if (body.starts_with('+')) {
        body.remove_prefix(1);
        // One sign only: "+-3" is no number.
        if (body.starts_with('+') || body.starts_with('-')) return std::nullopt;
    }
    if (body.empty()) return std::nullopt;
    double v = 0.0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // The whole text must be consumed: "1.5s" or " 2" gives none.
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return v;
}

std::optional<std::uint32_t> parse_cli_u32(std::string_view s) {
    std::string_view body = s;
    if (body.starts_with('+')) body.remove_prefix(1);
    // The digit check rejects signs other than one leading "+", blanks and the empty string before
    // from_chars runs.
    if (body.empty() || !std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // Overflow gives result_out_of_range, so "4294967296" yields none.
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return v;
}

std::string cli_voice_id(const std::optional<std::string>& voice, const AppConfig& cfg) {
    // An explicit --voice wins even when empty; the Recording source has no stored voice and gives
    // "".
    if (voice) return *voice;
    const auto& v = cfg.voices;
    switch (v.source) {
        case VoiceSource::Minimax: return v.minimax_current.value_or("");
        case VoiceSource::Aliyun: return v.aliyun_current.value_or("");
        case VoiceSource::Volcano: return v.volcano_current.value_or("");
        case VoiceSource::EdgeTts: return v.edge_voice.value_or("");
        case VoiceSource::CustomApi: return v.custom_api_current.value_or("");
        case VoiceSource::Recording: return "";
    }
    return "";
}

// Overrides are applied one at a time, so when a later value fails, the fields before it have
// already been written into cfg.
Status apply_cli_overrides(const CliOptions& opts, AppConfig& cfg) {
    // Answers an empty optional when the option is absent, an error when it is present but
    // unreadable, and the number otherwise, so the callers below assign only given values.
    auto number = [&](std::string_view name, const char* err) -> Result<std::optional<double>> {
        auto v = cli_option(opts, name);
        if (!v) return std::optional<double>();
        auto d = parse_cli_decimal(*v);
        if (!d) return fail(AppError::Invalid(err));
        return d;
    };
    auto u32 = [&](std::string_view name, const char* err) -> Result<std::optional<std::uint32_t>> {
        auto v = cli_option(opts, name);
        if (!v) return std::optional<std::uint32_t>();
        auto n = parse_cli_u32(*v);
        if (!n) return fail(AppError::Invalid(err));
        return n;
    };

    if (auto v = cli_option(opts, "whisper")) cfg.whisper.model_size = ZN_TRY(parse_cli_whisper(*v));
    // The compute type and the colours are copied as given, without checks.
    if (auto v = cli_option(opts, "compute")) cfg.whisper.compute_type = *v;
    if (auto v = cli_option(opts, "mode")) cfg.voices.mode = ZN_TRY(parse_cli_mode(*v));
    if (auto v = cli_option(opts, "tts-model")) cfg.minimax.model = *v;
    if (auto d = ZN_TRY(number("tts-speed", "--tts-speed 非数字"))) cfg.minimax.speed = *d;
    if (auto d = ZN_TRY(number("gap", "--gap 非数字"))) cfg.gap_threshold = *d;
    if (auto v = cli_option(opts, "sub-bg")) cfg.subtitle.bg_enabled = parse_cli_bool(*v);
    if (auto n = ZN_TRY(u32("sub-size", "--sub-size 非整数"))) cfg.subtitle.font_size = *n;
    if (auto v = cli_option(opts, "sub-color")) cfg.subtitle.text_color = *v;
    // A width of 0 also turns the outline off; e.g. --sub-outline 0 sets width 0 and
    // outline_enabled false.
    if (auto n = ZN_TRY(u32("sub-outline", "--sub-outline 非整数"))) {
        cfg.subtitle.outline_width = *n;
        cfg.subtitle.outline_enabled = *n != 0;
    }
    if (auto v = cli_option(opts, "sub-outline-color")) cfg.subtitle.outline_color = *v;
    return {};
}

// prev_end starts at 0, so silence before the first line becomes a gap row too.
std::vector<TimelineItem> build_cli_timeline(const std::vector<SubLine>& lines, double gap_threshold, bool muted) {
    std::vector<TimelineItem> rows;
    double prev_end = 0.0;
    for (const auto& line : lines) {
        double gap = line.start - prev_end;
        // Gaps of 0.05 s or less, and overlaps, get no row. E.g. previous end 3.0 and start 5.5
        // give a gap of 2.5: with threshold 3 the row's flag is true, with 2 it is false, and with
        // 0 every gap row is false.
        if (gap > 0.05)
            rows.push_back({TimelineKind::Gap, prev_end, line.start, std::nullopt, gap_threshold >= gap, 1.0, muted,
                            false, false});
        // Subtitle rows are always flagged true; muted applies to both kinds of row.
        rows.push_back({TimelineKind::Subtitle, line.start, line.end, line.text, true, 1.0, muted, false, false});
        prev_end = line.end;
    }
    return rows;
}

}  // namespace zn::cli
