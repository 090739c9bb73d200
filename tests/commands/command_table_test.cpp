// The command table as the page sees it: every name, its kind, and which
// argument a rejected call names.
#include <gtest/gtest.h>

#include <set>

#include "commands/args.hpp"
#include "commands/dispatcher.hpp"
#include "support/fake_call.hpp"
#include "support/recording_sink.hpp"

using namespace zn::commands;
using nlohmann::json;
using zn::test::call;

namespace {

// Argument kinds, each paired with a value its reader accepts in good_value and one it refuses in
// bad_value.
enum class Arg { Text, OptText, Flag, Number, Index, Count, Value, Timeline, Lines, Source, Mode, Config };

// One command as the test expects it: name, dispatch kind, and arguments in the order a rejected
// call checks them.
struct Row {
    const char* name;
    CommandKind kind;
    std::vector<std::pair<const char*, Arg>> args;
    bool built_here = true;  // false: the command joins the table from another part of the program
};

// Short aliases keep each table row on one line.
constexpr auto I = CommandKind::Immediate;
constexpr auto S = CommandKind::Starting;
constexpr auto A = CommandKind::Async;
constexpr auto W = CommandKind::Serial;

// The whole table: 44 names, arguments in reading order.
const std::vector<Row>& table() {
    // A function-local static builds the rows once, on first use, and every test shares them.
    static const std::vector<Row> rows = {
        {"get_config", I, {}},
        {"save_config", I, {{"cfg", Arg::Config}}},
        {"set_api_key", I, {{"provider", Arg::Text}, {"key", Arg::Text}}},
        {"has_api_key", I, {{"provider", Arg::Text}}},
        {"delete_api_key", I, {{"provider", Arg::Text}}},
        {"save_subs_edit", I, {{"video", Arg::Text}, {"data", Arg::Text}}},
        {"load_subs_edit", I, {{"video", Arg::Text}}},
        {"load_new_times", I, {{"video", Arg::Text}, {"mode", Arg::Text}}},
        {"export_srt", I, {{"subs", Arg::Lines}, {"path", Arg::Text}}},
        {"check_processed", I, {{"video", Arg::Text}}},
        {"open_dir", W, {{"path", Arg::Text}}},
        {"open_result", W, {{"path", Arg::Text}}},
        {"open_url", W, {{"path", Arg::Text}}},
        {"open_external_url", W, {{"url", Arg::Text}}},
        {"load_video", A, {{"path", Arg::Text}}},
        {"preview_voice", A, {{"source", Arg::Source}, {"voiceId", Arg::Text}, {"text", Arg::Text}}},
        {"test_semantic_llm", A, {{"provider", Arg::Text}, {"customBase", Arg::Text}, {"customModel", Arg::Text}}},
        {"list_preset_voices", I, {{"source", Arg::Source}}},
        {"add_volcano_voice", I, {{"voiceId", Arg::Text}, {"name", Arg::Text}}},
        {"add_aliyun_voice", I, {{"voiceId", Arg::Text}, {"name", Arg::Text}}},
        {"list_edge_voices", A, {}},
        {"clone_voice_minimax", A, {{"samplePath", Arg::Text}, {"name", Arg::Text}}},
        {"start_phase1", S, {{"videoPath", Arg::Text}, {"voiceId", Arg::Text}, {"autoApply", Arg::Flag}}},
        {"start_phase2_clone", S,
         {{"videoPath", Arg::Text}, {"timeline", Arg::Timeline}, {"subsA", Arg::Lines}, {"voiceSource", Arg::Source},
          {"voiceId", Arg::Text}, {"burnSubs", Arg::Flag}, {"denoiseOutput", Arg::Flag}}},
        {"start_phase2_original", S,
         {{"videoPath", Arg::Text}, {"timeline", Arg::Timeline}, {"burnSubs", Arg::Flag}, {"denoiseOutput", Arg::Flag}}},
        {"start_recording", S,
         {{"videoPath", Arg::Text}, {"timeline", Arg::Timeline}, {"subsA", Arg::Lines}, {"mp3Path", Arg::Text},
          {"burnSubs", Arg::Flag}, {"denoiseOutput", Arg::Flag}}},
        {"set_paused", I, {{"paused", Arg::Flag}}},
        {"cancel_job", I, {}},
        {"detect_noise", A, {{"videoPath", Arg::Text}}},
        {"preload_whisper", S, {}},
        {"start_preview", S,
         {{"videoPath", Arg::Text}, {"timeline", Arg::Timeline}, {"subsA", Arg::Lines}, {"voiceSource", Arg::Source},
          {"voiceMode", Arg::Mode}, {"voiceId", Arg::Text}, {"burnSubs", Arg::Flag}, {"denoiseOutput", Arg::Flag},
          {"startTime", Arg::Number}, {"startOrig", Arg::Number}}},
        {"preview_seek", I, {{"sessionId", Arg::Text}, {"index", Arg::Index}}},
        {"preview_cancel", I, {{"sessionId", Arg::Text}}},
        {"open_preview_window", I, {{"args", Arg::Value}}, false},
        {"take_preview_args", I, {}, false},
        {"set_preview_pos", I, {{"at", Arg::Number}}, false},
        {"finish_preview", I, {}, false},
        {"synth_line_audio", A,
         {{"videoPath", Arg::Text}, {"timeline", Arg::Timeline}, {"subsA", Arg::Lines}, {"voiceSource", Arg::Source},
          {"voiceId", Arg::Text}, {"denoiseOutput", Arg::Flag}, {"start", Arg::Number}, {"text", Arg::Text}}},
        {"refresh_new_times", A,
         {{"videoPath", Arg::Text}, {"timeline", Arg::Timeline}, {"subsA", Arg::Lines}, {"voiceSource", Arg::Source},
          {"voiceId", Arg::Text}, {"burnSubs", Arg::Flag}, {"denoiseOutput", Arg::Flag}, {"maxAutoSynth", Arg::Count}}},
        {"detect_env", W, {}, false},
        {"set_tool_path", W, {{"kind", Arg::Text}, {"path", Arg::OptText}}, false},
        {"setup_deps", A, {{"includeLocal", Arg::Flag}}, false},
        {"check_update", A, {}, false},
        {"quit_app", I, {}, false},
    };
    return rows;
}

// A value the reader for each kind accepts, used for the arguments before the one under test.
json good_value(Arg a) {
    switch (a) {
        case Arg::Text:
        case Arg::OptText: return "x";
        case Arg::Flag: return true;
        case Arg::Number: return 1.5;
        case Arg::Index: return 2;
        case Arg::Count: return 3;
        case Arg::Value: return json::object();
        case Arg::Timeline:
        case Arg::Lines: return json::array();
        case Arg::Source: return "edge_tts";
        case Arg::Mode: return "clone";
        case Arg::Config: return json::object();
    }
    // Reached only for an Arg outside the enum, since every listed case returns.
    return nullptr;
}

// A value its reader refuses; none for the value kind, which only a missing key fails.
std::optional<json> bad_value(Arg a) {
    switch (a) {
        case Arg::Text:
        // A number where text is expected; OptText refuses it too, though it accepts an absent
        // key.
        case Arg::OptText: return 5;
        case Arg::Flag: return "true";
        case Arg::Number: return "1";
        // Indexes are unsigned, so -1 fails.
        case Arg::Index: return -1;
        // 4294967296 is one past the u32 range: the count reader refuses it while the index
        // reader, reading u64, would accept it.
        case Arg::Count: return 4294967296ULL;
        case Arg::Value: return std::nullopt;
        case Arg::Timeline: return json::object();
        case Arg::Lines: return 5;
        // Sources must match exactly; Edge is not edge_tts.
        case Arg::Source: return "Edge";
        case Arg::Mode: return "ai";
        // null is no config; arg_config also refuses scalars and over-long arrays, as
        // OptionalTextValueModeAndConfig shows.
        case Arg::Config: return nullptr;
    }
    return std::nullopt;
}

}  // namespace

// Two-way check: every dispatcher name must be in the page's table, and every row built here must
// be present with the same kind; rows that join from elsewhere are checked for kind only when
// present.
TEST(CommandTable, HoldsOnlyTheKnownNamesWithTheirKinds) {
    ASSERT_EQ(table().size(), 44u);
    std::set<std::string> names;
    for (const auto& r : table()) names.insert(r.name);
    // A duplicate name in the table would make the set smaller than the 44 rows.
    ASSERT_EQ(names.size(), 44u);
    for (const auto& [name, cmd] : command_table()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.contains(name)) << "a name the page does not know";
    }
    for (const auto& r : table()) {
        SCOPED_TRACE(r.name);
        auto it = command_table().find(r.name);
        if (r.built_here) {
            EXPECT_NE(it, command_table().end());
        }
        if (it != command_table().end()) {
            EXPECT_EQ(it->second.kind, r.kind);
        }
    }
}

TEST(CommandTable, ARejectedCallNamesItsFirstBadArgument) {
    for (const auto& r : table()) {
        if (!command_table().contains(r.name)) continue;
        // For each position in turn, the arguments before it are good and this one and those after
        // it bad or absent, so naming this argument shows the reader stops at its first failure.
        for (std::size_t bad = 0; bad < r.args.size(); ++bad) {
            // Good values before the bad one, bad (or missing) ones from it on.
            json args = json::object();
            for (std::size_t i = 0; i < r.args.size(); ++i) {
                auto [key, kind] = r.args[i];
                if (i < bad) args[key] = good_value(kind);
                else if (auto v = bad_value(kind)) args[key] = *v;
            }
            for (bool missing : {false, true}) {
                json sent = args;
                if (missing) sent.erase(r.args[bad].first);
                // A Value argument has no value its reader refuses, so only its missing form is
                // tried.
                if (!missing && !bad_value(r.args[bad].second)) continue;
                // An OptText argument may be absent, so dropping it is no failure to test.
                if (missing && r.args[bad].second == Arg::OptText) continue;
                SCOPED_TRACE(std::string(r.name) + " " + sent.dump());
                auto a = call(r.name, sent);
                ASSERT_FALSE(a);
                std::string prefix = std::string("invalid args `") + r.args[bad].first + "` for command `" + r.name + "`: ";
                EXPECT_TRUE(a.error().starts_with(prefix)) << a.error();
                if (missing) {
                    // A missing key has one exact wording, naming the command and the key inside
                    // the prefix and again after it.
                    EXPECT_EQ(a.error(), prefix + "command " + r.name + " missing required key " + r.args[bad].first);
                }
            }
        }
    }
}

TEST(CommandTable, ImmediateCommandsAnswerBeforeReturningAndAsyncOnesFromTheirTask) {
    zn::test::RecordingSink sink;
    zn::test::FakeCall immediate;
    // An immediate command must have settled its reply before handle_invoke returns, so
    // settle_count is already 1 before any wait.
    ASSERT_TRUE(handle_invoke("has_api_key", json{{"provider", "nobody"}}, sink, immediate.reply()));
    ASSERT_EQ(immediate.settle_count(), 1u);
    EXPECT_EQ(immediate.wait(), Answer(false));

    zn::test::FakeCall async;
    // load_video is async, so the invoke itself succeeds and the argument error comes back later
    // as a settled error answer, exactly once.
    ASSERT_TRUE(handle_invoke("load_video", json::object(), sink, async.reply()));
    auto a = async.wait();
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, Answer(std::unexpected(
                      "invalid args `path` for command `load_video`: command load_video missing required key path")));
    EXPECT_EQ(async.settle_count(), 1u);
}

TEST(CommandTable, AnswersAreCompactJson) {
    nlohmann::ordered_json v;
    v["b"] = 1.0;
    v["a"] = nlohmann::ordered_json::array({"x", nullptr, true});
    // Keys keep insertion order, 1.0 stays a float rather than becoming 1, and no spaces are
    // added.
    EXPECT_EQ(answer_json_text(v), R"({"b":1.0,"a":["x",null,true]})");
}

namespace {

// A bare call named cmd, for trying the argument readers without the dispatcher.
Call reader_call(json args) { return Call{"cmd", std::move(args), nullptr}; }

// Drops everything up to the first colon and space, so the invalid args prefix goes and the
// reader's own message remains.
std::string detail(const zn::AppError& e) {
    std::string t = zn::app_error_text(e);
    return t.substr(t.find(": ") + 2);
}

}  // namespace

TEST(ArgReaders, NumbersAreStrict) {
    struct Case {
        json v;
        std::optional<std::uint64_t> index;
        std::optional<std::uint32_t> count;
        std::string index_error;
    };
    // Index reads u64 and count u32: both refuse negatives, floats even when whole like 3.0, and
    // strings; 4294967296 fits only the index.
    const Case cases[] = {
        {0, 0, 0, ""},
        {7, 7, 7, ""},
        {4294967295ULL, 4294967295ULL, 4294967295U, ""},
        {4294967296ULL, 4294967296ULL, std::nullopt, ""},
        {-1, std::nullopt, std::nullopt, "invalid value: integer `-1`, expected u64"},
        {1.5, std::nullopt, std::nullopt, "invalid type: floating point `1.5`, expected u64"},
        {3.0, std::nullopt, std::nullopt, "invalid type: floating point `3.0`, expected u64"},
        {"3", std::nullopt, std::nullopt, "invalid type: string \"3\", expected u64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.dump());
        Call call = reader_call({{"k", c.v}});
        auto index = arg_index(call, "k");
        auto count = arg_count(call, "k");
        EXPECT_EQ(index ? std::optional(*index) : std::nullopt, c.index);
        EXPECT_EQ(count ? std::optional(*count) : std::nullopt, c.count);
        if (!index) {
            EXPECT_EQ(detail(index.error()), c.index_error);
        }
    }
    Call big = reader_call({{"k", 4294967296ULL}});
    // The count error carries the full prefix with argument and command name, and names u32 as the
    // expected type.
    EXPECT_EQ(zn::app_error_text(arg_count(big, "k").error()),
              "invalid args `k` for command `cmd`: invalid value: integer `4294967296`, expected u32");

    Call numbers = reader_call({{"i", 2}, {"f", -0.25}, {"s", "2"}});
    // arg_number takes any JSON number as f64, integers included, but refuses a numeric string.
    EXPECT_EQ(arg_number(numbers, "i"), 2.0);
    EXPECT_EQ(arg_number(numbers, "f"), -0.25);
    EXPECT_EQ(detail(arg_number(numbers, "s").error()), "invalid type: string \"2\", expected f64");
}

TEST(ArgReaders, OptionalTextValueModeAndConfig) {
    Call c = reader_call({{"null", nullptr}, {"five", 5}, {"text", "p"}, {"mode", "recording"}, {"badMode", "Clone"},
                          {"cfg", {{"gap_threshold", 2.5}, {"nope", 1}}}, {"cfgArray", json::array({7})},
                          {"cfgLong", json(std::vector<int>(19, 0))}, {"obj", {{"a", 1}}}});
    // An absent key and a null both read as no text; a number is an error, not absent.
    EXPECT_EQ(arg_optional_text(c, "absent").value(), std::nullopt);
    EXPECT_EQ(arg_optional_text(c, "null").value(), std::nullopt);
    EXPECT_EQ(arg_optional_text(c, "text").value(), "p");
    EXPECT_FALSE(arg_optional_text(c, "five"));
    // The whole payload is binary rather than an object, so even a key that is absent counts as an
    // error.
    EXPECT_FALSE(arg_optional_text(reader_call(json::binary({1})), "absent")) << "a bytes payload is no absent key";

    // arg_json returns any value, null included, but the key itself must exist.
    EXPECT_EQ(arg_json(c, "obj").value(), json({{"a", 1}}));
    EXPECT_EQ(arg_json(c, "null").value(), json(nullptr));
    EXPECT_FALSE(arg_json(c, "absent"));

    EXPECT_EQ(arg_mode(c, "mode"), zn::VoiceMode::Recording);
    // Mode names are case-sensitive: recording is read, Clone is an unknown variant.
    EXPECT_TRUE(detail(arg_mode(c, "badMode").error()).starts_with("unknown variant `Clone`"));

    auto cfg = arg_config(c, "cfg");
    ASSERT_TRUE(cfg);
    // Known fields are taken, unknown ones dropped and missing ones defaulted, so burn_subs stays
    // true.
    EXPECT_EQ(cfg->gap_threshold, 2.5);
    EXPECT_EQ(cfg->burn_subs, true);
    // A one-item array [7] sets version to 7, while an array of 19 items, null and a number are
    // all refused.
    EXPECT_EQ(arg_config(c, "cfgArray")->version, 7u);
    EXPECT_FALSE(arg_config(c, "cfgLong"));
    EXPECT_FALSE(arg_config(c, "null"));
    EXPECT_FALSE(arg_config(c, "five"));
}
