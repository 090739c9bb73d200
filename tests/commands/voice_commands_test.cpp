// The voice commands: catalogues, registrations, cloning and voice samples.
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "commands/voices.hpp"
#include "config_store/folders.hpp"
#include "config_store/store.hpp"
#include "deepseek/review.hpp"
#include "fakes/http_server.hpp"
#include "support/fake_call.hpp"
#include "support/scratch.hpp"
#include "tts/tts_fixture.hpp"

using namespace zn;
using namespace zn::commands;
using Json = nlohmann::json;
using zn::test::call;

namespace {

// The expected failure texts, compared as whole strings.
const std::string VOLCANO_BAD_ID = "tts: 火山音色 ID 应以 S_ 开头（在火山引擎控制台「声音复刻」训练后获取）";
const std::string ALIYUN_BAD_ID =
    "tts: 阿里云音色 ID 应以 cosyvoice- 开头（在百炼控制台「声音复刻」创建后获取，形如 cosyvoice-v3.5-plus-bailian-…）";
const std::string NO_NAME = "tts: 请先给音色起个名字";

}  // namespace

// Ids and names are trimmed of tabs, newlines and the full-width space before checking. Volcano
// ids need the case-sensitive prefix S_, and aliyun ids need cosyvoice-, which passes even on its
// own. A blank name fails with NO_NAME even when the id is also bad, so the name is checked first.
TEST(AddVoice, IdsAndNamesAreCheckedAfterTrimming) {
    struct Case {
        const char* command;
        const char* id;
        const char* name;
        Answer answer;
    };
    const Case cases[] = {
        {"add_volcano_voice", " S_abc\t", "　我的声音 ", Answer("S_abc")},
        {"add_volcano_voice", "s_abc", "x", Answer(std::unexpected(VOLCANO_BAD_ID))},
        {"add_volcano_voice", "S", "x", Answer(std::unexpected(VOLCANO_BAD_ID))},
        {"add_volcano_voice", "", " \n", Answer(std::unexpected(NO_NAME))},
        {"add_volcano_voice", "S_ok", "  ", Answer(std::unexpected(NO_NAME))},
        {"add_aliyun_voice", "cosyvoice-", "c", Answer("cosyvoice-")},
        {"add_aliyun_voice", "COSYVOICE-v3", "c", Answer(std::unexpected(ALIYUN_BAD_ID))},
        {"add_aliyun_voice", "cosyvoice", "c", Answer(std::unexpected(ALIYUN_BAD_ID))},
        {"add_aliyun_voice", "x", "", Answer(std::unexpected(NO_NAME))},
    };
    // Each accepted call writes to the saved config, which is read back after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.id);
        EXPECT_EQ(call(c.command, Json{{"voiceId", c.id}, {"name", c.name}}), c.answer);
    }
    // Only the two accepted voices are stored, in registration order, with the trimmed id and
    // name, not English and with no preview.
    std::vector<Voice> want{{"S_abc", "我的声音", VoiceSource::Volcano, false, std::nullopt},
                            {"cosyvoice-", "c", VoiceSource::Aliyun, false, std::nullopt}};
    EXPECT_EQ(load_app_config().value().voices.custom_voices, want);
}

// Registering an id that is already present renames that entry in place. The list keeps two
// entries, and the aliyun voice keeps first place.
TEST(AddVoice, ARegisteredIdIsRenamedNotAddedTwice) {
    ASSERT_TRUE(call("add_aliyun_voice", Json{{"voiceId", "cosyvoice-v3-a"}, {"name", "one"}}));
    ASSERT_TRUE(call("add_volcano_voice", Json{{"voiceId", "S_1"}, {"name", "two"}}));
    ASSERT_TRUE(call("add_aliyun_voice", Json{{"voiceId", "cosyvoice-v3-a"}, {"name", "renamed"}}));
    auto voices = load_app_config().value().voices.custom_voices;
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].name, "renamed");
    EXPECT_EQ(voices[1].id, "S_1");
}

// A config that cannot be read rejects the registration, and the broken file is left untouched.
TEST(AddVoice, AnUnreadableConfigurationRejectsTheRegistration) {
    test::write_file(config_path().value(), "{oops");
    auto a = call("add_volcano_voice", Json{{"voiceId", "S_1"}, {"name", "n"}});
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().starts_with("config: ")) << a.error();
    EXPECT_EQ(test::read_file(config_path().value()), "{oops");
}

// For each source the test lists its preset count and the 1-based rows that are English. CustomApi
// and Recording have no presets.
TEST(PresetVoiceList, EachSourcesTableInOrder) {
    struct Case {
        VoiceSource source;
        std::size_t count;
        std::vector<std::size_t> english;  // 1-based rows
    };
    const Case cases[] = {
        {VoiceSource::Minimax, 12, {9, 10, 11, 12}},
        {VoiceSource::Aliyun, 37, {}},
        {VoiceSource::EdgeTts, 12, {8, 9, 10, 11, 12}},
        {VoiceSource::Volcano, 49, {}},
        {VoiceSource::CustomApi, 0, {}},
        {VoiceSource::Recording, 0, {}},
    };
    for (const auto& c : cases) {
        auto list = preset_voice_list(c.source);
        ASSERT_EQ(list.size(), c.count);
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(list[i].id);
            // i counts from 0, while the table rows count from 1.
            bool english = std::find(c.english.begin(), c.english.end(), i + 1) != c.english.end();
            EXPECT_EQ(list[i].is_english, english);
            // The English flag must agree with needs_english_translation applied to the id, so the
            // table and that rule cannot drift apart.
            EXPECT_EQ(list[i].is_english, deepseek::needs_english_translation(list[i].id)) << "the id's own rule";
            EXPECT_EQ(list[i].source, c.source);
            EXPECT_EQ(list[i].preview_path, std::nullopt);
        }
    }
    // Spot checks pin the order inside each table; index 4 is the fifth Minimax entry.
    auto minimax = preset_voice_list(VoiceSource::Minimax);
    EXPECT_EQ(minimax[4].id, "Chinese (Mandarin)_Radio_Host");
    EXPECT_EQ(minimax[4].name, "中文-男-强哥");
    EXPECT_EQ(minimax[11].id, "English_compelling_lady1");
    EXPECT_EQ(minimax[11].name, "英文-女-Anna");
    auto aliyun = preset_voice_list(VoiceSource::Aliyun);
    EXPECT_EQ(aliyun.front().id, "longanyang");
    EXPECT_EQ(aliyun.front().name, "龙安洋 (阳光大男孩)");
    EXPECT_EQ(aliyun.back().id, "longanmin_v3");
    EXPECT_EQ(aliyun.back().name, "龙安闽 (清纯萝莉女)");
    auto edge = preset_voice_list(VoiceSource::EdgeTts);
    EXPECT_EQ(edge.front().name, "晓晓 (中文-女)");
    EXPECT_EQ(edge[7].id, "en-US-AvaMultilingualNeural");
    EXPECT_EQ(edge.back().id, "en-AU-WilliamMultilingualNeural");
    EXPECT_EQ(edge.back().name, "William (英文-男-澳-多语)");
    auto volcano = preset_voice_list(VoiceSource::Volcano);
    EXPECT_EQ(volcano[0].name, "Vivi 2.0");
    EXPECT_EQ(volcano[17].name, "傲娇霸总 2.0");
    EXPECT_EQ(volcano[18].name, "角色扮演 (cancan)");
    EXPECT_EQ(volcano[21].name, "视频配音 (sunwukong)");
    EXPECT_EQ(volcano[48].id, "zh_female_shaoergushi_uranus_bigtts");
    EXPECT_EQ(volcano[48].name, "有声阅读 (shaoergushi)");
}

// Each record is compact JSON with keys in the order id, name, source, is_english, preview_path,
// and the source is a snake_case string. The source argument may also be given as the object
// {"recording": null}, which gives the same empty list as a source without presets.
TEST(PresetVoiceList, AnsweredAsCompactVoiceRecords) {
    auto a = call("list_preset_voices", Json{{"source", "volcano"}});
    ASSERT_TRUE(a) << a.error();
    std::string text = answer_json_text(*a);
    EXPECT_TRUE(text.starts_with(R"([{"id":"zh_female_vv_uranus_bigtts","name":"Vivi 2.0","source":"volcano",)"
                                 R"("is_english":false,"preview_path":null},)"))
        << text.substr(0, 200);
    EXPECT_EQ(call("list_preset_voices", Json{{"source", "custom_api"}}), Answer(Json::array()));
    EXPECT_EQ(answer_json_text(call("list_preset_voices", Json{{"source", {{"recording", nullptr}}}}).value()), "[]");
}

// The first entry for an id wins. A later entry with the same id is dropped whole, even though its
// name, source and flag differ.
TEST(PresetVoiceList, AVoiceIsListedOnce) {
    std::vector<Voice> list;
    push_voice_unique(list, {"a", "first", VoiceSource::Volcano, false, std::nullopt});
    push_voice_unique(list, {"b", "b", VoiceSource::Volcano, false, std::nullopt});
    push_voice_unique(list, {"a", "second", VoiceSource::Aliyun, true, std::nullopt});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "first");
}

TEST(EdgeVoicesCommand, AnswersTheServicesVoices) {
    test::FakeHttpServer server;
    ::setenv("ZNTK_ENDPOINT_EDGE", server.base_url().c_str(), 1);
    // The entry without a ShortName is skipped. ShortName becomes the id and FriendlyName the
    // name, and an en- locale id is marked English.
    server.push(test::FakeResponse::json(200, R"([{"ShortName":"en-GB-SoniaNeural","FriendlyName":"Sonia"},{"Locale":"x"}])"));
    EXPECT_EQ(answer_json_text(call("list_edge_voices", Json::object()).value()),
              R"([{"id":"en-GB-SoniaNeural","name":"Sonia","source":"edge_tts","is_english":true,"preview_path":null}])");
    // A 503 from the voice service is answered as an http error.
    server.push(test::FakeResponse::status_only(503));
    auto a = call("list_edge_voices", Json::object());
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().starts_with("http: ")) << a.error();
}

TEST(CloneVoiceCommand, NeedsANameBeforeAnythingIsSent) {
    test::FakeHttpServer server;
    ::setenv("ZNTK_ENDPOINT_MINIMAX", server.base_url().c_str(), 1);
    ::setenv("MINIMAX_API_KEY", "mk", 1);
    // A blank name is rejected before any request reaches the server.
    EXPECT_EQ(call("clone_voice_minimax", Json{{"samplePath", "/x.mp3"}, {"name", "  "}}),
              Answer(std::unexpected(NO_NAME)));
    EXPECT_EQ(server.request_count(), 0u);
    // A sample file that does not exist fails with an io: error.
    auto missing = call("clone_voice_minimax", Json{{"samplePath", (test::scratch_dir() / "none.mp3").string()}, {"name", "n"}});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("io: ")) << missing.error();
}

// Every character other than ASCII letters, digits, '-' and '_' becomes one underscore, and each
// Chinese character counts as one ("音色" becomes "__"). So "a.b" and "a_b" share a file id, and
// "../x/" becomes "___x_" with no dot or slash left.
TEST(SafeVoiceFileId, OneUnderscorePerCharacter) {
    EXPECT_EQ(safe_voice_file_id("zh-CN-XiaoxiaoNeural"), "zh-CN-XiaoxiaoNeural");
    EXPECT_EQ(safe_voice_file_id("Chinese (Mandarin)_Radio_Host"), "Chinese__Mandarin__Radio_Host");
    EXPECT_EQ(safe_voice_file_id("a.b"), safe_voice_file_id("a_b"));
    EXPECT_EQ(safe_voice_file_id("音色"), "__");
    EXPECT_EQ(safe_voice_file_id("../x/"), "___x_");
}

namespace {

// SetUp points Minimax at a fake server with a key, and push_audio queues one audio reply per
// expected synthesis.
struct PreviewVoice : ::testing::Test {
    test::FakeHttpServer server;
    void SetUp() override {
        ::setenv("ZNTK_ENDPOINT_MINIMAX", server.base_url().c_str(), 1);
        ::setenv("MINIMAX_API_KEY", "mk", 1);
    }
    void push_audio() {
        server.push(test::minimax_audio_reply());
    }
    // The text the service was asked to speak in request i.
    std::string spoken(std::size_t i) {
        // Parses request i's body and returns its "text" field; at() throws when either the
        // request or the key is missing.
        return nlohmann::json::parse(server.requests().at(i).body).at("text").get<std::string>();
    }
};

}  // namespace

TEST_F(PreviewVoice, SynthesizesIntoTheSampleFolderUnderTheSafeId) {
    push_audio();
    auto a = call("preview_voice", Json{{"source", "minimax"}, {"voiceId", "Chinese (Mandarin)_Radio_Host"}, {"text", " 试听 "}});
    ASSERT_TRUE(a) << a.error();
    // The file is named preview_ plus the safe id plus .mp3 in the previews folder, while the
    // request still carries the original id.
    auto file = audio_previews_dir().value() / "preview_Chinese__Mandarin__Radio_Host.mp3";
    EXPECT_EQ(*a, file.string());
    test::expect_speech_mp3(file);
    EXPECT_EQ(spoken(0), " 试听 ") << "a text with blanks around it is spoken as given";
    EXPECT_NE(server.requests()[0].body.find(R"("voice_id":"Chinese (Mandarin)_Radio_Host")"), std::string::npos);

    // Text is sent untrimmed. Only an empty or all-blank text, full-width space included, is
    // swapped for the default sentence, which appears in requests 1 and 2.
    for (const char* blank : {"", " \n\t　"}) {
        push_audio();
        ASSERT_TRUE(call("preview_voice", Json{{"source", "minimax"}, {"voiceId", "v"}, {"text", blank}}));
    }
    EXPECT_EQ(spoken(1), "你好 Hello，这是语音试听。");
    EXPECT_EQ(spoken(2), "你好 Hello，这是语音试听。");
}

TEST_F(PreviewVoice, FailuresAreTheSynthesisErrors) {
    // The recording source has no synthesis; this failure and the damaged config both come before
    // any request is sent.
    EXPECT_EQ(call("preview_voice", Json{{"source", "recording"}, {"voiceId", "v"}, {"text", "t"}}),
              Answer(std::unexpected("tts: recording 模式不经 TTS 合成")));
    test::write_file(config_path().value(), "{oops");
    auto broken = call("preview_voice", Json{{"source", "minimax"}, {"voiceId", "v"}, {"text", "t"}});
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("config: ")) << broken.error();
    EXPECT_EQ(server.request_count(), 0u);
}
