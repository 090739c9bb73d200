/*
 * Reads ffprobe's JSON into a duration or a VideoInfo. ffprobe is run, and its output is repaired
 * to UTF-8 and parsed. Lenient readers turn numbers or numeric text into doubles and 32-bit
 * counts, falling back to 0, 30 or nothing instead of failing. The video size comes from the first
 * stream typed video and is swapped when its display rotation is an odd number of quarter turns.
 */
#include "ffmpeg/probe.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "ffmpeg/number_text.hpp"
#include "ffmpeg/runner.hpp"
#include "json/json_document.hpp"
#include "text/utf8.hpp"

namespace zn::ffmpeg {

namespace {

std::optional<double> read_trimmed(std::string_view s) { return parse_f64(text::trim_unicode_ws(s)); }

// ffprobe's JSON; text that is not UTF-8 is repaired rather than refused.
Result<nlohmann::json> parse_probe_output(const std::string& out) {
    auto doc = json::read_json(text::to_valid_utf8(out));
    if (!doc) return fail(AppError::Ffmpeg("ffprobe 输出非法 JSON: " + doc.error().text()));
    return doc;
}

const nlohmann::json* member(const nlohmann::json& obj, const char* key) {
    // A non-object or an absent key gives null, so chained lookups need no type checks.
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

}  // namespace

double display_rotation(const nlohmann::json& stream) {
    // The first side-data entry with a numeric or text rotation wins; the rotate tag is used only
    // without one, and a tag of any other type reads as 0.
    if (const auto* side = member(stream, "side_data_list"); side && side->is_array())
        for (const auto& entry : *side)
            if (const auto* r = member(entry, "rotation"); r && (r->is_number() || r->is_string())) return json_f64(*r);
    if (const auto* tags = member(stream, "tags"))
        if (const auto* r = member(*tags, "rotate")) return json_f64(*r);
    return 0.0;
}

bool quarter_turn(double degrees) {
    if (!std::isfinite(degrees)) return false;
    // Rounded to whole quarter turns: -90 gives 1 and 270 gives 3 (odd, true), 180 gives 2
    // (false), and 45 rounds to 1 (true).
    const long turns = std::lround(std::fabs(degrees) / 90.0);
    return turns % 2 == 1;
}

double json_f64(const nlohmann::json& v) {
    if (v.is_number()) return v.get<double>();
    // Unparsable text reads as 0, like a value that is neither number nor text.
    if (v.is_string()) return read_trimmed(v.get_ref<const std::string&>()).value_or(0.0);
    return 0.0;
}

std::optional<std::uint32_t> json_u32(const nlohmann::json& v) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n <= max) return static_cast<std::uint32_t>(n);
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        // Negative numbers and any above 2^32-1 give nothing rather than wrapping.
        if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint32_t>(n);
        return std::nullopt;
    }
    if (!v.is_string()) return std::nullopt;
    std::string s = text::trim_unicode_ws(v.get_ref<const std::string&>());
    std::string_view digits = s;
    // One leading '+' is allowed; a '-', an inner space or any other non-digit fails.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so n stays within max times 10 plus 9 and cannot overflow 64
        // bits.
        if (n > max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

double frame_rate_from_text(std::string_view text) {
    auto slash = text.find('/');
    // With no slash, the whole text is read as a number, or 30 when it does not parse. For
    // example, "30000/1001" gives about 29.97 and "25/0" gives 30.
    if (slash == std::string_view::npos) return read_trimmed(text).value_or(30.0);
    auto num = read_trimmed(text.substr(0, slash));
    auto den = read_trimmed(text.substr(slash + 1));
    if (!num || !den || *den == 0.0) return 30.0;
    return *num / *den;
}

Result<double> duration_from_probe(const nlohmann::json& doc) {
    const auto* format = member(doc, "format");
    const auto* duration = format ? member(*format, "duration") : nullptr;
    // Only an absent duration fails; one that is present but unreadable returns 0.
    if (!duration) return fail(AppError::Ffmpeg("ffprobe 未返回 format.duration"));
    return json_f64(*duration);
}

VideoInfo video_info_from_probe(std::string path_text, const nlohmann::json& doc) {
    VideoInfo info;
    info.path = std::move(path_text);
    if (const auto* format = member(doc, "format"))
        if (const auto* d = member(*format, "duration")) info.duration = json_f64(*d);

    const nlohmann::json* video = nullptr;
    if (const auto* streams = member(doc, "streams"); streams && streams->is_array()) {
        for (const auto& s : *streams) {
            const auto* type = member(s, "codec_type");
            if (type && type->is_string() && type->get_ref<const std::string&>() == "video") {
                video = &s;
                break;
            }
        }
    }
    if (!video) return info;
    if (const auto* w = member(*video, "width")) info.width = json_u32(*w).value_or(0);
    if (const auto* h = member(*video, "height")) info.height = json_u32(*h).value_or(0);
    // Players (and ffmpeg's own decoding) turn the picture upright: its size is the shown one.
    if (quarter_turn(display_rotation(*video))) std::swap(info.width, info.height);
    // Without r_frame_rate, the text "0/1" gives an fps of 0, not the 30 fallback.
    std::string rate = "0/1";
    if (const auto* r = member(*video, "r_frame_rate"); r && r->is_string()) rate = r->get<std::string>();
    info.fps = frame_rate_from_text(rate);
    return info;
}

Result<double> probe_duration(const std::filesystem::path& path) {
    // Only the format section is requested here; probe_video also requests the streams.
    auto out = ZN_TRY(exec_tool("ffprobe", {"-v", "quiet", "-print_format", "json", "-show_format", path.string()}));
    auto doc = ZN_TRY(parse_probe_output(out));
    return duration_from_probe(doc);
}

Result<VideoInfo> probe_video(const std::filesystem::path& path) {
    auto out = ZN_TRY(exec_tool(
        "ffprobe", {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", path.string()}));
    auto doc = ZN_TRY(parse_probe_output(out));
    return video_info_from_probe(text::path_to_text(path), doc);
}

}  // namespace zn::ffmpeg
