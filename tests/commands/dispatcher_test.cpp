/*
 * Tests the command dispatcher from outside, through handle_invoke and the call helper. It covers
 * how command names are matched, the exact texts of argument errors, and how set_paused and
 * cancel_job change the shared zn::JOB_PAUSED and zn::JOB_CANCELLED flags. It also covers the
 * argument readers in args.hpp on a Call built by hand. The flag tests read the global flags right
 * after each call, so a test that leaves them set affects what the next call starts from.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include "job_control/job_control.hpp"
#include "support/fake_call.hpp"
#include "support/recording_sink.hpp"

using namespace zn::commands;
using nlohmann::json;
using zn::test::call;

// Names must match exactly. A trailing space or a change of case is not handled: handle_invoke
// returns false and never calls the settle callback. Through call, the name goes into the error
// text as it is, so "cancel_job " gives two spaces before "not found".
TEST(Dispatcher, UnknownNamesAreNotHandled) {
    zn::test::RecordingSink sink;
    bool settled = false;
    EXPECT_FALSE(handle_invoke("cancel_job ", json::object(), sink, [&](Answer) { settled = true; }));
    EXPECT_FALSE(handle_invoke("Cancel_Job", json::object(), sink, [&](Answer) { settled = true; }));
    EXPECT_FALSE(settled);
    EXPECT_EQ(call("cancel_job ", json::object()).error(), "Command cancel_job  not found");
    // Near misses, a trailing newline and the empty name are also rejected; the empty name gives
    // "Command  not found".
    for (const char* name : {"get_confi", "get_config\n", ""})
        EXPECT_EQ(call(name, json::object()).error(), std::string("Command ") + name + " not found");
}

// Each bad `paused` value has its own text after the shared prefix naming the key and the command.
// Passing a binary value instead of an object is reported as a bytes payload.
TEST(Dispatcher, InvalidArgumentTexts) {
    struct Case {
        json args;
        const char* text;
    };
    const Case cases[] = {
        {json::object(), "invalid args `paused` for command `set_paused`: command set_paused missing required key paused"},
        {json{{"paused", 1}},
         "invalid args `paused` for command `set_paused`: invalid type: integer `1`, expected a boolean"},
        {json{{"paused", "true"}},
         "invalid args `paused` for command `set_paused`: invalid type: string \"true\", expected a boolean"},
        {json{{"paused", nullptr}},
         "invalid args `paused` for command `set_paused`: invalid type: null, expected a boolean"},
        {json::binary({1, 2, 3}),
         "invalid args `paused` for command `set_paused`: command set_paused expected a value for key paused but the "
         "IPC call used a bytes payload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        // The flag is set before each call so that the check after the call shows that the
        // rejected call left it alone.
        zn::JOB_PAUSED = true;
        auto a = call("set_paused", c.args);
        ASSERT_FALSE(a);
        EXPECT_EQ(a.error(), c.text);
        EXPECT_TRUE(zn::JOB_PAUSED) << "a rejected call changes nothing";
    }
}

// Unknown extra keys such as "extra" are ignored. cancel_job both sets the cancel flag and clears
// the pause flag, as the checks after it expect.
TEST(Dispatcher, PauseAndCancelSetTheFlags) {
    EXPECT_EQ(call("set_paused", json{{"paused", true}, {"extra", 1}}), Answer(nullptr));
    EXPECT_TRUE(zn::JOB_PAUSED);
    EXPECT_FALSE(zn::JOB_CANCELLED);

    EXPECT_EQ(call("cancel_job", json::object()), Answer(nullptr));
    EXPECT_TRUE(zn::JOB_CANCELLED);
    EXPECT_FALSE(zn::JOB_PAUSED);

    // Unpausing with no job running leaves a cancel as it was.
    EXPECT_EQ(call("set_paused", json{{"paused", false}}), Answer(nullptr));
    EXPECT_TRUE(zn::JOB_CANCELLED);
}

#include "commands/args.hpp"

// A timeline entry with no speed reads back with speed 1.0. A voice source written as an object
// with the key edge_tts maps to EdgeTts, while the plain string "Edge" is rejected.
TEST(ArgReaders, RecordAndEnumArguments) {
    Call c{"start_phase2_clone",
           json{{"timeline", json::array({{{"kind", "gap"}, {"start", 1}, {"end", 2}}})},
                {"subsA", json::array({{{"text", "a"}, {"start", 0}, {"end", 1}}})},
                {"voiceSource", {{"edge_tts", nullptr}}},
                {"badTimeline", json::object()},
                {"badSource", "Edge"}},
           nullptr};
    auto tl = arg_timeline(c, "timeline");
    ASSERT_TRUE(tl);
    ASSERT_EQ(tl->size(), 1u);
    EXPECT_EQ((*tl)[0].kind, zn::TimelineKind::Gap);
    EXPECT_EQ((*tl)[0].speed, 1.0);
    auto lines = arg_lines(c, "subsA");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<zn::SubLine>{{"a", 0.0, 1.0}}));
    EXPECT_EQ(parse_voice_source_arg(c, "voiceSource"), zn::VoiceSource::EdgeTts);

    auto bad = arg_timeline(c, "badTimeline");
    ASSERT_FALSE(bad);
    // An object given where a timeline array is expected is reported as "invalid type: map".
    EXPECT_TRUE(zn::app_error_text(bad.error())
                    .starts_with("invalid args `badTimeline` for command `start_phase2_clone`: invalid type: map"))
        << zn::app_error_text(bad.error());
    auto src = parse_voice_source_arg(c, "badSource");
    ASSERT_FALSE(src);
    EXPECT_TRUE(zn::app_error_text(src.error()).starts_with("invalid args `badSource` for command `start_phase2_clone`: "));
    // "subs" is absent; only "subsA" exists, so this reads as a missing required key.
    auto missing = arg_lines(c, "subs");
    ASSERT_FALSE(missing);
    EXPECT_EQ(zn::app_error_text(missing.error()),
              "invalid args `subs` for command `start_phase2_clone`: command start_phase2_clone missing required key subs");
}
