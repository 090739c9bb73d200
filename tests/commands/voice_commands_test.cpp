// Registering a provider's own voice by its id.
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "config_store/folders.hpp"
#include "config_store/store.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::commands;
using Json = nlohmann::json;

namespace {

Answer call(const std::string& name, Json args) {
    test::RecordingSink sink;
    return invoke_and_wait(name, std::move(args), sink);
}

const std::string VOLCANO_BAD_ID = "tts: 火山音色 ID 应以 S_ 开头（在火山引擎控制台「声音复刻」训练后获取）";
const std::string ALIYUN_BAD_ID =
    "tts: 阿里云音色 ID 应以 cosyvoice- 开头（在百炼控制台「声音复刻」创建后获取，形如 cosyvoice-v3.5-plus-bailian-…）";
const std::string NO_NAME = "tts: 请先给音色起个名字";

}  // namespace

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
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.id);
        EXPECT_EQ(call(c.command, Json{{"voiceId", c.id}, {"name", c.name}}), c.answer);
    }
    std::vector<Voice> want{{"S_abc", "我的声音", VoiceSource::Volcano, false, std::nullopt},
                            {"cosyvoice-", "c", VoiceSource::Aliyun, false, std::nullopt}};
    EXPECT_EQ(load_app_config().value().voices.custom_voices, want);
}

TEST(AddVoice, ARegisteredIdIsRenamedNotAddedTwice) {
    ASSERT_TRUE(call("add_aliyun_voice", Json{{"voiceId", "cosyvoice-v3-a"}, {"name", "one"}}));
    ASSERT_TRUE(call("add_volcano_voice", Json{{"voiceId", "S_1"}, {"name", "two"}}));
    ASSERT_TRUE(call("add_aliyun_voice", Json{{"voiceId", "cosyvoice-v3-a"}, {"name", "renamed"}}));
    auto voices = load_app_config().value().voices.custom_voices;
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0].name, "renamed");
    EXPECT_EQ(voices[1].id, "S_1");
}

TEST(AddVoice, AnUnreadableConfigurationRejectsTheRegistration) {
    test::write_file(config_path().value(), "{oops");
    auto a = call("add_volcano_voice", Json{{"voiceId", "S_1"}, {"name", "n"}});
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().starts_with("config: ")) << a.error();
    EXPECT_EQ(test::read_file(config_path().value()), "{oops");
}
