#include "tts/cache_key.hpp"

#include <fmt/format.h>

#include "json/json_write.hpp"
#include "text/digest.hpp"
#include "text/utf8.hpp"

namespace zn::tts {

namespace {

struct Range {
    char32_t from, to;
};

// Characters that do not print: format characters, separators other than the
// blank, private use (controls are caught before).
constexpr Range kUnprintable[] = {
    {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},
    {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
    {0xE000, 0xF8FF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xF0000, 0x10FFFF},
};

bool printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    for (const auto& r : kUnprintable)
        if (c >= r.from && c <= r.to) return false;
    return true;
}

std::string quoted_opt(const std::optional<std::string>& s) {
    return s ? "Some(" + quoted_text(*s) + ")" : "None";
}

std::string num(double x) { return json::debug_number_text(x); }

}  // namespace

std::string_view voice_source_name(VoiceSource source) {
    switch (source) {
        case VoiceSource::Minimax: return "Minimax";
        case VoiceSource::Aliyun: return "Aliyun";
        case VoiceSource::Volcano: return "Volcano";
        case VoiceSource::EdgeTts: return "EdgeTts";
        case VoiceSource::CustomApi: return "CustomApi";
        case VoiceSource::Recording: return "Recording";
    }
    return "Recording";
}

std::string quoted_text(std::string_view s) {
    std::string out = "\"";
    for (char32_t c : text::utf8_decode(s)) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (printable(c)) text::append_utf8(out, c);
                else out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        }
    }
    out += "\"";
    return out;
}

std::string render_params(const MinimaxParams& p) {
    return fmt::format("MinimaxParams {{ model: {}, speed: {}, vol: {}, pitch: {} }}", quoted_text(p.model),
                       num(p.speed), num(p.vol), num(p.pitch));
}

std::string render_params(const AliyunParams& p) {
    return fmt::format("AliyunParams {{ speed: {}, pitch: {}, volume: {} }}", p.speed, p.pitch, p.volume);
}

std::string render_params(const VolcanoParams& p) {
    return fmt::format(
        "VolcanoParams {{ app_id: {}, resource_id: {}, instance: {}, model: {}, emotion: {}, emotion_scale: {}, "
        "speech_rate: {}, loudness_rate: {}, pitch: {}, context_text: {} }}",
        quoted_text(p.app_id), quoted_text(p.resource_id), quoted_text(p.instance), quoted_text(p.model),
        quoted_text(p.emotion), num(p.emotion_scale), num(p.speech_rate), num(p.loudness_rate), num(p.pitch),
        quoted_text(p.context_text));
}

std::string render_params(const EdgeParams& p) {
    return fmt::format("EdgeParams {{ speed: {}, pitch: {}, volume: {} }}", num(p.speed), num(p.pitch),
                       num(p.volume));
}

std::string voice_cache_key_text(VoiceSource source, std::string_view voice_id, const AppConfig& cfg,
                                 std::string_view text) {
    std::string params;
    switch (source) {
        case VoiceSource::Minimax: params = render_params(cfg.minimax); break;
        case VoiceSource::Aliyun: params = render_params(cfg.aliyun); break;
        case VoiceSource::Volcano: params = render_params(cfg.volcano); break;
        case VoiceSource::EdgeTts: params = render_params(cfg.edge); break;
        case VoiceSource::CustomApi:
            params = render_params(cfg.minimax) + "|" + quoted_opt(cfg.custom_api_base);
            break;
        case VoiceSource::Recording: break;
    }
    return fmt::format("{}|{}|{}|{}", voice_source_name(source), voice_id, params, text);
}

std::string voice_cache_key(VoiceSource source, std::string_view voice_id, const AppConfig& cfg,
                            std::string_view text) {
    return text::digest_hex(voice_cache_key_text(source, voice_id, cfg, text), text::DigestKind::Md5);
}

}  // namespace zn::tts
