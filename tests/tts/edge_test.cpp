/*
 * Tests the Edge speech path in two layers: pure helpers (prosody strings, SSML building, binary
 * frame and header parsing, timestamps and the Sec-MS-GEC token) and full synthesis against a fake
 * WebSocket server. Each fake session follows a script. It reads the client's messages, sends text
 * and binary frames in a fixed order, then waits or closes. The client must send a speech.config
 * message and then an SSML message, gather audio payloads until turn.end, and produce the final
 * MP3. ZNTK_ENDPOINT_EDGE_WS and ZNTK_EDGE_TOKEN steer the code through setenv, which stays in
 * effect for the rest of the process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <regex>

#include "fakes/ws_server.hpp"
#include "core/records.hpp"
#include "tts/edge.hpp"
#include "tts/synthesize.hpp"
#include "tts/tts_fixture.hpp"

using namespace zn;
using namespace zn::tts;
using namespace zn::test;
using namespace std::chrono_literals;

namespace {

// Lays out a binary frame: two bytes of header length, high byte first, then the header text, then
// the payload. A 16-byte header gives the prefix bytes 0x00 0x10.
std::string frame_with_header(const std::string& header, const std::string& payload) {
    std::string f;
    f.push_back(static_cast<char>(header.size() >> 8));
    f.push_back(static_cast<char>(header.size() & 0xff));
    return f + header + payload;
}

// Builds a frame with the full header set that accompanies audio: Path:audio and Content-Type
// audio/mpeg, each line ending in CRLF.
std::string audio_frame(const std::string& payload) {
    return frame_with_header("X-RequestId:r\r\nContent-Type:audio/mpeg\r\nX-StreamId:s\r\nPath:audio\r\n", payload);
}

// Turn-end text message. Its header part ends at the blank line, and the JSON body after it is
// ignored when the path is read.
const std::string kTurnEnd = "X-RequestId:r\r\nContent-Type:application/json; charset=utf-8\r\nPath:turn.end\r\n\r\n{}";

// Collects scratch-folder entries named with the zntk_edge_ prefix. The tests expect this list to
// be empty after both success and failure.
std::vector<std::string> edge_temp_files() {
    std::vector<std::string> out;
    for (const auto& name : folder_names(scratch_dir()))
        if (name.starts_with("zntk_edge_")) out.push_back(name);
    return out;
}

}  // namespace

// edge_prosody turns rate into a percent offset from 1.0 (1.25 gives +25%) and rounds pitch and
// volume. The halves 0.5 and -0.5 go away from zero, to +1Hz and -1%. NaN falls to +0. ±1e300
// saturate at the 64-bit integer limits.
TEST(EdgeText, Prosody) {
    struct Case {
        EdgeParams p;
        std::string rate, pitch, volume;
    } cases[] = {
        {{1.0, 0.0, 0.0}, "+0%", "+0Hz", "+0%"},
        {{1.25, -2.4, 10.5}, "+25%", "-2Hz", "+11%"},
        {{0.995, 0.5, -0.5}, "-1%", "+1Hz", "-1%"},
        {{std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300}, "+0%", "+9223372036854775807Hz",
         "-9223372036854775808%"},
    };
    for (const auto& c : cases) {
        auto got = edge_prosody(c.p);
        EXPECT_EQ(got.rate, c.rate);
        EXPECT_EQ(got.pitch, c.pitch);
        EXPECT_EQ(got.volume, c.volume);
    }
    // Zero still gets a plus sign; negatives keep their own minus.
    EXPECT_EQ(signed_text(0), "+0");
    EXPECT_EQ(signed_text(-7), "-7");
}

// Prosody attributes come out in pitch, rate, volume order, and xml:lang stays en-US whatever the
// voice. In the text, < and & become entities while quotes stay. Control bytes 0x01 and 0x0b turn
// into spaces, but tab, LF and CR are kept.
TEST(EdgeText, Ssml) {
    EdgeProsody p{"+25%", "-2Hz", "+0%"};
    EXPECT_EQ(build_ssml("zh-CN-XiaoxiaoNeural", "a<b & 'c' \"d\"\x01\x0b\t\n\r", p),
              "<speak version='1.0' xmlns='http://www.w3.org/2001/10/synthesis' xml:lang='en-US'>"
              "<voice name='Microsoft Server Speech Text to Speech Voice (zh-CN, XiaoxiaoNeural)'>"
              "<prosody pitch='-2Hz' rate='+25%' volume='+0%'>a&lt;b &amp; 'c' \"d\"  \t\n\r</prosody></voice></speak>");

    // Only ids shaped as a lowercase language, an uppercase region of two or more letters,
    // optional extra parts and a trailing Neural name expand to the long form. All extra parts
    // stay in the locale, as in zh-CN-liaoning. Any other id passes through, escaped for the
    // attribute.
    struct Case {
        std::string id, name;
    } voices[] = {
        {"zh-CN-liaoning-XiaobeiNeural", "Microsoft Server Speech Text to Speech Voice (zh-CN-liaoning, XiaobeiNeural)"},
        {"en-AU-WilliamMultilingualNeural", "Microsoft Server Speech Text to Speech Voice (en-AU, WilliamMultilingualNeural)"},
        {"zh-CN-Xiaoxiao", "zh-CN-Xiaoxiao"},          // no "Neural"
        {"ZH-CN-XiaoxiaoNeural", "ZH-CN-XiaoxiaoNeural"},  // language not lower case
        {"zh-C-XiaoxiaoNeural", "zh-C-XiaoxiaoNeural"},    // region too short
        {"zh-CN-Neural", "Microsoft Server Speech Text to Speech Voice (zh-CN, Neural)"},  // six characters suffice
        {"Microsoft Server Speech Text to Speech Voice (zh-CN, XiaoxiaoNeural)",
         "Microsoft Server Speech Text to Speech Voice (zh-CN, XiaoxiaoNeural)"},
        // Outside text never leaves the attribute.
        {"x' onload='y", "x&apos; onload=&apos;y"},
        {"a&b<c>\"", "a&amp;b&lt;c&gt;&quot;"},
    };
    for (const auto& v : voices) {
        std::string ssml = build_ssml(v.id, "t", p);
        // 13 is the length of "<voice name='". The value ends at the first "'>", which works only
        // because escaping keeps raw apostrophes out of it.
        std::string name = ssml.substr(ssml.find("<voice name='") + 13);
        name = name.substr(0, name.find("'>"));
        EXPECT_EQ(name, v.name) << v.id;
    }
}

// parse_audio_frame returns an error, an empty result, or a payload. Header names match
// case-sensitively after trimming. Path must be audio. Data needs a Content-Type starting with
// audio/mpeg exactly, in that case, and parameters may follow. An empty payload gives no result
// even without a Content-Type.
TEST(EdgeText, Frames) {
    struct Case {
        std::string frame;
        std::string want;  // payload, "(none)", or the error's display text
    } cases[] = {
        {"", "tts: Edge-TTS 二进制帧过短（缺 header 长度）"},
        {std::string(1, '\0'), "tts: Edge-TTS 二进制帧过短（缺 header 长度）"},
        {std::string("\x00\x10", 2) + "Path:audio", "tts: Edge-TTS 二进制帧 header 长度越界"},
        {audio_frame("MP3"), "MP3"},
        {audio_frame(""), "(none)"},
        {frame_with_header(" Path : audio \r\nContent-Type: audio/mpeg; codecs=mp3\r\n", "X"), "X"},
        {frame_with_header("Content-Type:audio/mpeg", "X"), "tts: Edge-TTS 二进制帧 Path 非 audio: None"},
        {frame_with_header("Path:turn.\"start\"", "X"), R"(tts: Edge-TTS 二进制帧 Path 非 audio: Some("turn.\"start\""))"},
        {frame_with_header("path:audio", ""), "tts: Edge-TTS 二进制帧 Path 非 audio: None"},
        {frame_with_header("Path:audio", "X"), "tts: Edge-TTS 二进制帧无 Content-Type 却带数据"},
        {frame_with_header("Path:audio", ""), "(none)"},
        {frame_with_header("Path:audio\r\nContent-Type:text/plain", "X"), "tts: Edge-TTS 二进制帧意外 Content-Type: text/plain"},
        {frame_with_header("Path:audio\r\nContent-Type:Audio/MPEG", "X"), "tts: Edge-TTS 二进制帧意外 Content-Type: Audio/MPEG"},
        {frame_with_header("", "X"), "tts: Edge-TTS 二进制帧 Path 非 audio: None"},
    };
    for (const auto& c : cases) {
        auto r = parse_audio_frame(c.frame);
        // Folds the three outcomes into one string so a single column of expectations covers them.
        std::string got = !r ? app_error_text(r.error()) : *r ? **r : "(none)";
        EXPECT_EQ(got, c.want) << c.frame;
    }

    // header_value splits on CRLF, skips lines without a colon, and splits only at the first
    // colon, so "two:parts" survives. It trims both sides and returns the first match, so the
    // later B:3 is never reached.
    EXPECT_EQ(header_value("A:1\r\nnoline\r\n B :  two:parts \r\nB:3", "B"), "two:parts");
    EXPECT_EQ(header_value("A:1", "a"), std::nullopt);
    // Only the header part before the first blank line counts, and Path must equal turn.end
    // exactly. A turn.end in the body or turn.ended does not match.
    EXPECT_TRUE(text_frame_path(kTurnEnd));
    EXPECT_TRUE(text_frame_path("Path:turn.end"));
    EXPECT_FALSE(text_frame_path("Path:turn.start\r\n\r\nPath:turn.end"));
    EXPECT_FALSE(text_frame_path("Path:turn.ended"));
}

// Time is rendered in UTC with a fixed GMT+0000 suffix. Milliseconds are dropped, not rounded: the
// +999 ms case still shows second 59.
TEST(EdgeText, TimestampAndAccessToken) {
    EXPECT_EQ(edge_timestamp_at(std::chrono::system_clock::from_time_t(1735787045)),
              "Thu Jan 02 2025 03:04:05 GMT+0000 (Coordinated Universal Time)");
    EXPECT_EQ(edge_timestamp_at(std::chrono::system_clock::from_time_t(951868799) + 999ms),
              "Tue Feb 29 2000 23:59:59 GMT+0000 (Coordinated Universal Time)");

    // Rounded down to five minutes of 100 ns units, then the token, SHA-256 in capitals.
    const std::string golden = "857BD2BEF9781AFBF67EB5944B02B99BE6C319436D0967C5FF19F727C1CD9377";
    // Ticks are 100 ns units, and a five-minute step is 3,000,000,000 ticks. 133800000000000000 is
    // an exact multiple of that step, and the first value is only 123456789 ticks above it, so
    // both give the same hash. A different token changes the hash.
    EXPECT_EQ(sec_ms_gec_at(133800000123456789ULL, "6A5AA1D4EAFF4E9FB37E23D68491D6F4"), golden);
    EXPECT_EQ(sec_ms_gec_at(133800000000000000ULL, "6A5AA1D4EAFF4E9FB37E23D68491D6F4"), golden);
    EXPECT_EQ(sec_ms_gec_at(133800000123456789ULL, "0123456789ABCDEF0123456789ABCDEF"),
              "B71EE1DD10998D79A5F103F2CC85F0CF119F6940E5A8CCC5CFEA9760E4AE6493");

    // With no override in place the built-in token is used. A set ZNTK_EDGE_TOKEN replaces it, and
    // setting it to empty falls back again.
    EXPECT_EQ(edge_trusted_token(), "6A5AA1D4EAFF4E9FB37E23D68491D6F4");
    ::setenv("ZNTK_EDGE_TOKEN", "0123456789ABCDEF0123456789ABCDEF", 1);
    EXPECT_EQ(edge_trusted_token(), "0123456789ABCDEF0123456789ABCDEF");
    ::setenv("ZNTK_EDGE_TOKEN", "", 1);
    EXPECT_EQ(edge_trusted_token(), "6A5AA1D4EAFF4E9FB37E23D68491D6F4");
}

// The script mixes turn.start, an empty audio frame, a metadata text and a ping between the two
// MP3 halves. The client must skip everything but audio payloads and join the halves in order.
TEST(EdgeSynthesis, ThroughTheFakeService) {
    const std::string mp3 = tiny_mp3();
    const std::size_t half = mp3.size() / 2;
    FakeWsServer server([&](WsSession& s) {
        (void)s.receive();
        (void)s.receive();
        s.send_text("X-RequestId:r\r\nPath:turn.start\r\n\r\n{}");
        s.send_binary(audio_frame(mp3.substr(0, half)));
        s.send_binary(audio_frame(""));
        s.send_text("X-RequestId:r\r\nPath:audio.metadata\r\n\r\n{\"Metadata\":[]}");
        s.send_ping();
        s.send_binary(audio_frame(mp3.substr(half)));
        s.send_text(kTurnEnd);
        s.wait_client_gone();
    });
    ::setenv("ZNTK_ENDPOINT_EDGE_WS", server.base_url().c_str(), 1);
    ::setenv("ZNTK_EDGE_TOKEN", "0123456789ABCDEF0123456789ABCDEF", 1);
    AppConfig cfg;
    // Same triple as the prosody table, so the SSML must carry +25%, -2Hz and +11%.
    cfg.edge = {1.25, -2.4, 10.5};
    // The nested non-ASCII folder does not exist yet. Synthesis has to create it and leave only
    // the final file there.
    auto out = scratch_dir() / "work" / "配音" / "tts_edge.mp3";

    auto done = synthesize_speech(VoiceSource::EdgeTts, "zh-CN-XiaoxiaoNeural", "你好 <世界> & 'all'", out, cfg);
    ASSERT_TRUE(done) << text_of(done);
    expect_speech_mp3(out);
    EXPECT_EQ(folder_names(out.parent_path()), std::vector<std::string>{"tts_edge.mp3"});
    EXPECT_TRUE(edge_temp_files().empty());
    ASSERT_TRUE(server.wait_done());
    EXPECT_EQ(server.close_frames(), 1u);  // the turn's end is acknowledged by closing

    // The upgrade target must carry the token from the environment, a 32-digit lowercase hex
    // connection id, a 64-digit uppercase hex Sec-MS-GEC and the fixed version string.
    auto up = server.upgrades().at(0);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(up.target, m,
                                 std::regex("/consumer/speech/synthesize/readaloud/edge/v1\\?TrustedClientToken="
                                            "0123456789ABCDEF0123456789ABCDEF&ConnectionId=[0-9a-f]{32}&Sec-MS-GEC="
                                            "[0-9A-F]{64}&Sec-MS-GEC-Version=1-143\\.0\\.3650\\.75")))
        << up.target;
    EXPECT_EQ(up.header("Pragma"), "no-cache");
    EXPECT_EQ(up.header("Cache-Control"), "no-cache");
    EXPECT_EQ(up.header("Origin"), "chrome-extension://jdiccldimpdaibmpdkjnbmckianbfold");
    EXPECT_EQ(up.header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/143.0.0.0 "
              "Safari/537.36 Edg/143.0.0.0");
    EXPECT_EQ(up.header("Accept-Encoding"), "gzip, deflate, br");
    EXPECT_EQ(up.header("Accept-Language"), "en-US,en;q=0.9");

    auto msgs = server.messages();
    ASSERT_EQ(msgs.size(), 2u);
    ASSERT_TRUE(msgs[0].text && msgs[1].text);
    const std::string& config = msgs[0].data;
    ASSERT_TRUE(config.starts_with("X-Timestamp:"));
    // 12 is the length of "X-Timestamp:". This timestamp must reappear in the SSML message with a
    // trailing Z.
    std::string ts = config.substr(12, config.find("\r\n") - 12);
    EXPECT_TRUE(std::regex_match(ts, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [0-9]{2} [0-9]{4} "
                                                "[0-9]{2}:[0-9]{2}:[0-9]{2} GMT\\+0000 \\(Coordinated Universal Time\\)")))
        << ts;
    EXPECT_EQ(config, "X-Timestamp:" + ts +
                          "\r\nContent-Type:application/json; charset=utf-8\r\nPath:speech.config\r\n\r\n"
                          R"({"context":{"synthesis":{"audio":{"metadataoptions":{"sentenceBoundaryEnabled":"true","wordBoundaryEnabled":"false"},"outputFormat":"audio-24khz-48kbitrate-mono-mp3"}}}})"
                          "\r\n");
    const std::string& ssml = msgs[1].data;
    // The request id is 32 lowercase hex digits. Everything after it must equal build_ssml's
    // output, so the escaped text appears verbatim.
    ASSERT_TRUE(std::regex_search(ssml, m, std::regex("^X-RequestId:[0-9a-f]{32}\r\n")));
    EXPECT_EQ(ssml.substr(m.length()),
              "Content-Type:application/ssml+xml\r\nX-Timestamp:" + ts + "Z\r\nPath:ssml\r\n\r\n" +
                  build_ssml("zh-CN-XiaoxiaoNeural", "你好 <世界> & 'all'", {"+25%", "-2Hz", "+11%"}));
    EXPECT_NE(ssml.find("你好 &lt;世界&gt; &amp; 'all'"), std::string::npos);
}

TEST(EdgeSynthesis, FailuresLeaveNoFile) {
    const std::string mp3 = tiny_mp3();
    struct Case {
        std::function<void(WsSession&)> script;
        std::string want;
    } cases[] = {
        {[&](WsSession& s) { s.send_binary(audio_frame(mp3)); s.close(); },
         "tts: Edge-TTS 服务端关闭连接（未收到 turn.end）"},
        {[&](WsSession& s) { s.send_binary(audio_frame(mp3)); s.drop(); },
         "tts: Edge-TTS 连接提前关闭（未收到 turn.end）"},
        {[](WsSession& s) { s.send_text(kTurnEnd); s.wait_client_gone(); },
         "tts: Edge-TTS 未返回任何音频（请检查角色 ID / 文本 / 网络）"},
        {[](WsSession& s) { s.reject(429); }, "tts: Edge-TTS WSS 连接失败: HTTP error: 429 Too Many Requests"},
        {[&](WsSession& s) { s.send_binary(audio_frame(mp3)); s.wait_client_gone(); },
         "tts: Edge-TTS 接收帧出错: 0.1 秒内未收到任何数据"},
        {[&](WsSession& s) { s.send_binary(frame_with_header("Path:audio.metadata", "x")); s.wait_client_gone(); },
         R"(tts: Edge-TTS 二进制帧 Path 非 audio: Some("audio.metadata"))"},
    };
    auto out = scratch_dir() / "out" / "tts_x.mp3";
    for (auto& c : cases) {
        FakeWsServer server([&](WsSession& s) {
            // Only an upgrade whose target carries ConnectionId runs the case script; any other
            // session does nothing.
            if (s.upgrade().target.find("ConnectionId") != std::string::npos) c.script(s);
        });
        ::setenv("ZNTK_ENDPOINT_EDGE_WS", server.base_url().c_str(), 1);
        // The 100 ms frame_gap is the limit the silence case reports as 0.1 seconds.
        auto r = edge_synthesize("zh-CN-XiaoxiaoNeural", "t", out, {}, {.connect = 5s, .frame_gap = 100ms});
        EXPECT_EQ(text_of(r), c.want);
        EXPECT_FALSE(std::filesystem::exists(out.parent_path()));
        EXPECT_TRUE(edge_temp_files().empty());
    }
}
