/*
 * Checks the built-in preset voice tables and the turning of Edge voice-list entries into Voice
 * records. The table test pins per-source row counts, unique ids, the English flag taken from the
 * id prefix, and which Volcano rows carry a category. The raw-voice test calls raw_voice_to_voice
 * directly. The service test points ZNTK_ENDPOINT_EDGE at a FakeHttpServer and queues a canned
 * reply before each list_edge_voices call. It then checks both the parsed voices and the request
 * the client sent.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "fakes/http_server.hpp"
#include "tts/edge_voices.hpp"
#include "tts/preset_voices.hpp"
#include "tts/tts_fixture.hpp"

using namespace zn;
using namespace zn::tts;
using namespace zn::test;

TEST(PresetVoices, Tables) {
    // CustomApi and Recording have no preset table, so their lists must come back empty rather
    // than failing.
    EXPECT_EQ(preset_voices(VoiceSource::Minimax).size(), 12u);
    EXPECT_EQ(preset_voices(VoiceSource::Aliyun).size(), 37u);
    EXPECT_EQ(preset_voices(VoiceSource::EdgeTts).size(), 12u);
    EXPECT_EQ(preset_voices(VoiceSource::Volcano).size(), 49u);
    EXPECT_TRUE(preset_voices(VoiceSource::CustomApi).empty());
    EXPECT_TRUE(preset_voices(VoiceSource::Recording).empty());

    // Only the four sources that have tables are walked; each row is checked against rules that
    // hold for the whole table.
    for (auto source : {VoiceSource::Minimax, VoiceSource::Aliyun, VoiceSource::EdgeTts, VoiceSource::Volcano}) {
        std::set<std::string_view> ids;
        for (const auto& v : preset_voices(source)) {
            // set::insert reports false for an id already seen, so a duplicate fails and prints
            // the offending id.
            EXPECT_TRUE(ids.insert(v.id).second) << v.id;
            EXPECT_FALSE(v.name.empty()) << v.id;
            // English exactly where the id says so ("en-…" or "English…").
            EXPECT_EQ(v.is_english, v.id.starts_with("en-") || v.id.starts_with("English")) << v.id;
            // The index comes from the row's address minus data(), so rows 0 to 17 of the Volcano
            // table must have no category and rows 18 onward must have one. For example, row 17
            // ("傲娇霸总 2.0") has none and row 18 has one; no other source has any categorized rows.
            EXPECT_EQ(v.category, source == VoiceSource::Volcano && &v - preset_voices(source).data() >= 18) << v.id;
        }
    }
    // The first four Minimax names share one prefix; only the first three ids must be "clone_"
    // plus exactly eight lowercase hex digits.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& v = MINIMAX_PRESET_VOICES[i];
        EXPECT_TRUE(v.name.starts_with("中文-男-")) << v.id;
        if (i < 3) {
            EXPECT_TRUE(std::regex_match(std::string(v.id), std::regex("clone_[0-9a-f]{8}"))) << v.id;
        }
    }
    // Spot checks pin single rows by index, so reordering a table fails here even when the counts
    // still match.
    EXPECT_EQ(MINIMAX_PRESET_VOICES[4].id, "Chinese (Mandarin)_Radio_Host");
    EXPECT_EQ(ALIYUN_PRESET_VOICES[12].name, "YUMI (正经青年女)");
    EXPECT_EQ(EDGE_PRESET_VOICES[6].id, "zh-CN-liaoning-XiaobeiNeural");
    EXPECT_EQ(VOLCANO_PRESET_VOICES[0].id, "zh_female_vv_uranus_bigtts");
    EXPECT_EQ(VOLCANO_PRESET_VOICES[0].name, "Vivi 2.0");
    EXPECT_EQ(VOLCANO_PRESET_VOICES[17].name, "傲娇霸总 2.0");

    // The rows listed by category, in order.
    const std::pair<const char*, const char*> categorized[] = {
        {"zh_female_cancan", "角色扮演"}, {"zh_female_sajiaoxuemei", "角色扮演"}, {"zh_female_peiqi", "视频配音"},
        {"zh_male_sunwukong", "视频配音"}, {"zh_female_xiaoxue", "有声阅读"}, {"zh_male_dayi", "视频配音"},
        {"zh_female_mizai", "视频配音"}, {"zh_female_jitangnv", "视频配音"}, {"zh_female_liuchangnv", "视频配音"},
        {"zh_male_ruyayichen", "视频配音"}, {"zh_female_zhishuaiyingzi", "角色扮演"}, {"zh_male_silang", "角色扮演"},
        {"zh_male_qingcang", "角色扮演"}, {"zh_male_xionger", "角色扮演"}, {"zh_female_yingtaowanzi", "角色扮演"},
        {"zh_male_lanyinmianbao", "角色扮演"}, {"zh_female_gufengshaoyu", "角色扮演"},
        {"zh_male_baqiqingshu", "有声阅读"}, {"zh_male_xuanyijieshuo", "有声阅读"}, {"zh_male_lubanqihao", "角色扮演"},
        {"zh_female_linxiao", "角色扮演"}, {"zh_female_lingling", "角色扮演"}, {"zh_female_chunribu", "角色扮演"},
        {"zh_male_tangseng", "角色扮演"}, {"zh_male_zhuangzhou", "角色扮演"}, {"zh_male_zhubajie", "角色扮演"},
        {"zh_female_ganmaodianyin", "角色扮演"}, {"zh_female_nvleishen", "角色扮演"}, {"zh_female_wuzetian", "角色扮演"},
        {"zh_female_gujie", "角色扮演"}, {"zh_female_shaoergushi", "有声阅读"},
    };
    // Row 18+i must have id equal to prefix plus "_uranus_bigtts" and a name equal to the listed
    // label. For example, i=0 gives VOLCANO_PRESET_VOICES[18].id "zh_female_cancan_uranus_bigtts".
    // The list has 31 entries, and 18+31 = 49, so it covers every row up to the table's end.
    for (std::size_t i = 0; i < std::size(categorized); ++i) {
        EXPECT_EQ(VOLCANO_PRESET_VOICES[18 + i].id, std::string(categorized[i].first) + "_uranus_bigtts");
        EXPECT_EQ(VOLCANO_PRESET_VOICES[18 + i].name, categorized[i].second);
    }
}

TEST(EdgeVoiceList, RawVoices) {
    // Covers name fallback, dropping empty ids, and the case-sensitive English flag.
    std::vector<RawVoice> raw = {
        {"en-US-AriaNeural", "", "English (United States)"},
        {"zh-CN-XiaoxiaoNeural", std::nullopt, std::nullopt},
        {"", "Nameless", "x"},
        {"EN-GB-Upper", "Upper", std::nullopt},
        {"de-DE-KatjaNeural", "Microsoft Katja Online (Natural) - German (Germany)", "Deutsch"},
    };
    // An empty or missing name falls back to the third field, then to the id. A non-empty name
    // wins over the third field. The row with an empty id is dropped. "EN-GB" does not count as
    // English, and input order is kept.
    std::vector<Voice> want = {
        {"en-US-AriaNeural", "English (United States)", VoiceSource::EdgeTts, true, std::nullopt},
        {"zh-CN-XiaoxiaoNeural", "zh-CN-XiaoxiaoNeural", VoiceSource::EdgeTts, false, std::nullopt},
        {"EN-GB-Upper", "Upper", VoiceSource::EdgeTts, false, std::nullopt},
        {"de-DE-KatjaNeural", "Microsoft Katja Online (Natural) - German (Germany)", VoiceSource::EdgeTts, false,
         std::nullopt},
    };
    EXPECT_EQ(raw_voice_to_voice(raw), want);
}

TEST(EdgeVoiceList, ThroughTheFakeService) {
    FakeHttpServer server;
    ::setenv("ZNTK_ENDPOINT_EDGE", server.base_url().c_str(), 1);
    // The second entry has no FriendlyName, so its LocaleName becomes the name. The third has no
    // ShortName and must be dropped instead of failing the whole list. Other fields such as Gender
    // are ignored.
    server.push(FakeResponse::json(200, R"J([
        {"Name":"Microsoft Server Speech Text to Speech Voice (en-US, AvaNeural)","ShortName":"en-US-AvaNeural",
         "Gender":"Female","Locale":"en-US","FriendlyName":"Microsoft Ava Online (Natural) - English (United States)"},
        {"ShortName":"zh-CN-YunxiNeural","LocaleName":"中文(中国)","VoiceTag":{"ContentCategories":["Novel"]}},
        {"FriendlyName":"no short name"}])J"));
    auto voices = list_edge_voices();
    ASSERT_TRUE(voices) << app_error_text(voices.error());
    EXPECT_EQ(*voices, (std::vector<Voice>{
                           {"en-US-AvaNeural", "Microsoft Ava Online (Natural) - English (United States)",
                            VoiceSource::EdgeTts, true, std::nullopt},
                           {"zh-CN-YunxiNeural", "中文(中国)", VoiceSource::EdgeTts, false, std::nullopt}}));

    auto req = server.requests().at(0);
    EXPECT_EQ(req.method, "GET");
    // Everything in the target is fixed except Sec-MS-GEC, which varies between runs, so only its
    // shape of 64 uppercase hex digits is matched.
    EXPECT_TRUE(std::regex_match(req.target,
                                 std::regex("/consumer/speech/synthesize/readaloud/voices/list\\?trustedclienttoken="
                                            "6A5AA1D4EAFF4E9FB37E23D68491D6F4&Sec-MS-GEC=[0-9A-F]{64}&Sec-MS-GEC-"
                                            "Version=1-143\\.0\\.3650\\.75")))
        << req.target;
    // Only browser-style headers are kept. The comparison is on a vector, so the order in which
    // the client sends them matters too.
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& [name, value] : req.headers)
        if (name.starts_with("Sec-") || name == "User-Agent" || name == "Accept" || name == "Accept-Language")
            sent.emplace_back(name, value);
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                        {"User-Agent",
                         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/143.0.0.0 Safari/537.36 Edg/143.0.0.0"},
                        {"Sec-CH-UA", R"(" Not;A Brand";v="99", "Microsoft Edge";v="143", "Chromium";v="143")"},
                        {"Sec-CH-UA-Mobile", "?0"},
                        {"Accept", "*/*"},
                        {"Sec-Fetch-Site", "none"},
                        {"Sec-Fetch-Mode", "cors"},
                        {"Sec-Fetch-Dest", "empty"},
                        {"Accept-Language", "en-US,en;q=0.9"}}));

    // Error texts continue past the url, so each expected text ends at "(" + url and is matched
    // with starts_with.
    const std::string url = server.url("/consumer/speech/synthesize/readaloud/voices/list");
    struct Case {
        FakeResponse reply;
        std::string want;
    } failures[] = {
        {FakeResponse::json(200, "[]"), "(0 voices)"},
        {FakeResponse::status_only(403), "http: HTTP status client error (403 Forbidden) for url (" + url},
        {FakeResponse::json(200, R"({"ShortName":"x"})"), "http: error decoding response body for url (" + url},
        {FakeResponse::json(200, R"([{"ShortName":5}])"), "http: error decoding response body for url (" + url},
        {FakeResponse::json(200, R"([{"ShortName":"a","ShortName":"b"}])"), "http: error decoding response body for url (" + url},
    };
    for (auto& c : failures) {
        server.push(c.reply);
        auto r = list_edge_voices();
        // Successes are rendered as "(N voices)" so that they and errors compare the same way.
        std::string got = r ? "(" + std::to_string(r->size()) + " voices)" : app_error_text(r.error());
        EXPECT_TRUE(got.starts_with(c.want)) << got;
    }
}
