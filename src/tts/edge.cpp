#include "tts/edge.hpp"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "endpoints/endpoints.hpp"
#include "fs/state_file.hpp"
#include "logging/log.hpp"
#include "net/websocket.hpp"
#include "text/digest.hpp"
#include "text/utf8.hpp"
#include "text/xml_escape.hpp"
#include "text/uuid.hpp"
#include "tts/audio_file.hpp"
#include "tts/cache_key.hpp"

namespace zn::tts {

namespace {

constexpr std::string_view log_target = "zentrik_lib::tts::edge";

// Public values of the read-aloud service, the same for every client.
constexpr std::string_view kPublicTrustedToken = "6A5AA1D4EAFF4E9FB37E23D68491D6F4";
constexpr std::string_view kExtensionId = "jdiccldimpdaibmpdkjnbmckianbfold";
constexpr std::string_view kSynthesisPath = "/consumer/speech/synthesize/readaloud/edge/v1";

// 100 ns units between 1601-01-01 and 1970-01-01, and the token's time step (five minutes).
constexpr std::uint64_t kEpochAsFileTime = 116444736000000000ULL;
constexpr std::uint64_t kGecStep = 3000000000ULL;

constexpr std::string_view kSpeechConfig =
    R"({"context":{"synthesis":{"audio":{"metadataoptions":{"sentenceBoundaryEnabled":"true","wordBoundaryEnabled":"false"},"outputFormat":"audio-24khz-48kbitrate-mono-mp3"}}}})";

bool all_of(std::string_view s, char lo, char hi) {
    for (char c : s)
        if (c < lo || c > hi) return false;
    return true;
}

// The service's long voice name for a short one such as "zh-CN-XiaoxiaoNeural"; other ids as they are.
std::string long_voice_name(std::string_view id) {
    auto first = id.find('-');
    if (first == std::string_view::npos) return std::string(id);
    auto second = id.find('-', first + 1);
    if (second == std::string_view::npos) return std::string(id);
    std::string lang(id.substr(0, first));
    std::string region(id.substr(first + 1, second - first - 1));
    std::string name(id.substr(second + 1));
    if (lang.empty() || !all_of(lang, 'a', 'z') || region.size() < 2 || !all_of(region, 'A', 'Z') ||
        text::utf8_scalar_count(name) <= 5 || !name.ends_with("Neural"))
        return std::string(id);
    if (auto dash = name.find('-'); dash != std::string::npos) {
        region += "-" + name.substr(0, dash);
        name = name.substr(dash + 1);
    }
    return fmt::format("Microsoft Server Speech Text to Speech Voice ({}-{}, {})", lang, region, name);
}

// Control characters other than tab, line feed and carriage return become blanks.
std::string without_controls(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    }
    return out;
}

std::int64_t round_away(double x) { return std::isnan(x) ? 0 : text::saturating_i64(std::round(x)); }

AppError tts(std::string text) { return AppError::Tts(std::move(text)); }

}  // namespace

std::string edge_user_agent() {
    return fmt::format(
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/{}.0.0.0 "
        "Safari/537.36 Edg/{}.0.0.0",
        EDGE_CHROMIUM_MAJOR, EDGE_CHROMIUM_MAJOR);
}

std::string edge_trusted_token() {
    if (const char* v = std::getenv("ZNTK_EDGE_TOKEN"); v && *v) return v;
    return std::string(kPublicTrustedToken);
}

std::string sec_ms_gec_at(std::uint64_t windows_file_time, std::string_view token) {
    std::uint64_t ticks = windows_file_time - windows_file_time % kGecStep;
    std::string digest = text::sha256_hex(std::to_string(ticks) + std::string(token));
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digest;
}

Result<std::string> sec_ms_gec() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        return fail(tts("系统时钟早于 UNIX epoch: second time provided was later than self"));
    auto units = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
    return sec_ms_gec_at(kEpochAsFileTime + static_cast<std::uint64_t>(units), edge_trusted_token());
}

std::string edge_timestamp_at(std::chrono::system_clock::time_point t) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    ::gmtime_r(&secs, &tm);
    return fmt::format("{} {} {:02} {:04} {:02}:{:02}:{:02} GMT+0000 (Coordinated Universal Time)", days[tm.tm_wday],
                       months[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string edge_timestamp() { return edge_timestamp_at(std::chrono::system_clock::now()); }

std::string signed_text(std::int64_t n) {
    if (n >= 0) return "+" + std::to_string(n);
    return std::to_string(n);
}

EdgeProsody edge_prosody(const EdgeParams& p) {
    return {signed_text(round_away((p.speed - 1.0) * 100.0)) + "%", signed_text(round_away(p.pitch)) + "Hz",
            signed_text(round_away(p.volume)) + "%"};
}

std::string build_ssml(std::string_view voice_id, std::string_view text, const EdgeProsody& prosody) {
    return fmt::format(
        "<speak version='1.0' xmlns='http://www.w3.org/2001/10/synthesis' xml:lang='en-US'>"
        "<voice name='{}'><prosody pitch='{}' rate='{}' volume='{}'>{}</prosody></voice></speak>",
        text::xml_escape(long_voice_name(voice_id), true), prosody.pitch, prosody.rate, prosody.volume,
        text::xml_escape(without_controls(text), false));
}

std::optional<std::string> header_value(std::string_view block, std::string_view name) {
    std::size_t start = 0;
    while (start <= block.size()) {
        auto end = block.find("\r\n", start);
        std::string_view line = block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? block.size() + 1 : end + 2;
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (text::trim_unicode_ws(line.substr(0, colon)) == name)
            return text::trim_unicode_ws(line.substr(colon + 1));
    }
    return std::nullopt;
}

bool text_frame_path(std::string_view frame) {
    auto end = frame.find("\r\n\r\n");
    return header_value(frame.substr(0, end), "Path") == "turn.end";
}

Result<std::optional<std::string>> parse_audio_frame(std::string_view frame) {
    if (frame.size() < 2) return fail(tts("Edge-TTS 二进制帧过短（缺 header 长度）"));
    std::size_t n = (static_cast<unsigned char>(frame[0]) << 8) | static_cast<unsigned char>(frame[1]);
    if (frame.size() < 2 + n) return fail(tts("Edge-TTS 二进制帧 header 长度越界"));
    std::string block = text::to_valid_utf8(frame.substr(2, n));
    std::string_view payload = frame.substr(2 + n);

    auto path = header_value(block, "Path");
    if (path != "audio")
        return fail(tts("Edge-TTS 二进制帧 Path 非 audio: " + (path ? "Some(" + quoted_text(*path) + ")" : "None")));
    auto type = header_value(block, "Content-Type");
    if (!type) {
        if (!payload.empty()) return fail(tts("Edge-TTS 二进制帧无 Content-Type 却带数据"));
        return std::optional<std::string>();
    }
    if (!type->starts_with("audio/mpeg")) return fail(tts("Edge-TTS 二进制帧意外 Content-Type: " + *type));
    if (payload.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::string(payload));
}

fs::path edge_temp_path() {
    return fs::temp_directory_path() /
           fmt::format("zntk_edge_{}_{}_{}.mp3", ::getpid(), unix_nanos(), next_temp_serial());
}

Status edge_synthesize(const std::string& voice_id, const std::string& text, const fs::path& out,
                       const EdgeParams& params, const EdgeLimits& limits) {
    logging::info(log_target, "Edge-TTS 合成", {{"voice", voice_id}, {"preview", text::utf8_prefix(text, 40)}});
    EdgeProsody prosody = edge_prosody(params);
    std::string connection_id = text::uuid_v4_simple();
    std::string gec = ZN_TRY(sec_ms_gec());
    std::string url = fmt::format("{}{}?TrustedClientToken={}&ConnectionId={}&Sec-MS-GEC={}&Sec-MS-GEC-Version={}",
                                  endpoints::base(endpoints::EDGE_WS), kSynthesisPath, edge_trusted_token(),
                                  connection_id, gec, EDGE_GEC_VERSION);

    net::WsConnectOptions opts{.url = url, .connect_timeout = limits.connect};
    opts.headers = {{"Pragma", "no-cache"},
                    {"Cache-Control", "no-cache"},
                    {"Origin", "chrome-extension://" + std::string(kExtensionId)},
                    {"User-Agent", edge_user_agent()},
                    {"Accept-Encoding", "gzip, deflate, br"},
                    {"Accept-Language", "en-US,en;q=0.9"}};
    auto connected = net::WebSocket::connect(opts);
    if (!connected) {
        // A refused upgrade names its status ("HTTP error: 429 Too Many Requests"), so rate limits are retried.
        if (connected.error().kind() == AppError::Kind::Invalid)
            return fail(tts("Edge-TTS 构造握手请求失败: " + connected.error().text()));
        return fail(tts("Edge-TTS WSS 连接失败: " + connected.error().text()));
    }
    net::WebSocket& ws = *connected;

    std::string timestamp = edge_timestamp();
    std::string config_frame = "X-Timestamp:" + timestamp +
                               "\r\nContent-Type:application/json; charset=utf-8\r\nPath:speech.config\r\n\r\n" +
                               std::string(kSpeechConfig) + "\r\n";
    if (auto sent = ws.send_text(config_frame); !sent) return fail(tts("Edge-TTS 发送 speech.config 失败: " + sent.error()));

    std::string ssml_frame = "X-RequestId:" + text::uuid_v4_simple() +
                             "\r\nContent-Type:application/ssml+xml\r\nX-Timestamp:" + timestamp +
                             "Z\r\nPath:ssml\r\n\r\n" + build_ssml(voice_id, text, prosody);
    if (auto sent = ws.send_text(ssml_frame); !sent) return fail(tts("Edge-TTS 发送 ssml 失败: " + sent.error()));

    std::string audio;
    for (;;) {
        auto frame = ws.read(limits.frame_gap);
        using O = net::WsRead::Outcome;
        if (frame.outcome == O::TimedOut)
            return fail(tts(fmt::format("Edge-TTS 接收帧出错: {:g} 秒内未收到任何数据",
                                        std::chrono::duration<double>(limits.frame_gap).count())));
        if (frame.outcome == O::Error) return fail(tts("Edge-TTS 接收帧出错: " + frame.error));
        if (frame.outcome == O::Closed)
            return fail(tts(frame.close_frame ? "Edge-TTS 服务端关闭连接（未收到 turn.end）"
                                              : "Edge-TTS 连接提前关闭（未收到 turn.end）"));
        if (frame.text) {
            if (!text_frame_path(frame.data)) continue;
            ws.close(limits.close_wait);
            break;
        }
        auto payload = ZN_TRY(parse_audio_frame(frame.data));
        if (payload) audio += *payload;
    }
    if (audio.empty()) return fail(tts("Edge-TTS 未返回任何音频（请检查角色 ID / 文本 / 网络）"));

    if (out.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(out.parent_path(), ec);
        if (ec) return fail(AppError::Io(ec));
    }
    fs::path raw = edge_temp_path();
    ZN_CHECK(zn::fs::write_bytes(raw, audio));
    ZN_CHECK(finish_audio(raw, out));
    logging::info(log_target, "Edge-TTS 保存",
                  {{"out", text::path_to_text(out)}, {"bytes", std::to_string(audio.size())}});
    return {};
}

}  // namespace zn::tts
