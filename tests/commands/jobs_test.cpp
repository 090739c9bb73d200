/*
 * Tests the job helpers: the id format, start_job, start_render_job, and the payload builders.
 * start_job clears the pause and cancel flags and runs the task apart from the caller; the task
 * reports through the sink it is given. start_render_job turns the task's Result into a single
 * finished or error event. Because the task runs on another thread, each test waits on
 * wait_for_end before it reads the recorded events.
 */
#include "commands/jobs.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "job_control/job_control.hpp"
#include "support/recording_sink.hpp"

using namespace zn::commands;
using zn::AppError;
using zn::ProgressSink;
using zn::Result;

TEST(Jobs, IdsAreJobAndAVersion4Uuid) {
    // The id is "job-" followed by a lowercase version 4 UUID: 4 + 36 = 40 characters, with the
    // variant digit one of 8, 9, a or b.
    std::regex shape("job-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = new_job_id();
        ASSERT_EQ(id.size(), 40u);
        ASSERT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    // All 200 ids drawn must be distinct.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Jobs, StartClearsFlagsAndRunsDetached) {
    zn::JOB_PAUSED = true;
    zn::JOB_CANCELLED = true;
    zn::test::RecordingSink sink;
    std::string id = start_job(sink, [](const ProgressSink& s) {
        zn::emit_progress(s, "extract", "m", 5.0f);
        emit_job_finished(s, std::nullopt);
    });
    // The flags are checked right after start_job returns and before any wait, so start_job clears
    // them itself, not the task.
    EXPECT_FALSE(zn::JOB_PAUSED);
    EXPECT_FALSE(zn::JOB_CANCELLED);
    ASSERT_TRUE(sink.wait_for_end());
    auto ev = sink.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].name, "phase://progress");
    EXPECT_EQ(ev[0].payload["job_id"], id);
    EXPECT_EQ(ev[1].name, "phase://finished");
    // The dumped text pins the key order, job_id then output_path. A nullopt result becomes null.
    EXPECT_EQ(ev[1].payload.dump(), R"({"job_id":")" + id + R"(","output_path":null})");
}

// A successful path ends with finished. The invalid byte \xff in a path comes out as U+FFFD (EF BF
// BD in UTF-8). A Cancelled error also ends with finished and a null output_path, not with an
// error. Any other error ends with error and its text, such as "ffmpeg: boom".
TEST(Jobs, RenderJobsEndByTheirResult) {
    struct Case {
        Result<std::filesystem::path> result;
        const char* event;
        nlohmann::ordered_json field;
    };
    const Case cases[] = {
        {std::filesystem::path("/v/talk_原声.mp4"), "phase://finished", "/v/talk_原声.mp4"},
        {std::filesystem::path("/v/\xff.mp4"), "phase://finished", "/v/\xEF\xBF\xBD.mp4"},
        {std::unexpected(AppError::Cancelled()), "phase://finished", nullptr},
        {std::unexpected(AppError::Ffmpeg("boom")), "phase://error", "ffmpeg: boom"},
    };
    for (const auto& c : cases) {
        zn::test::RecordingSink sink;
        std::string id = start_render_job(sink, [r = c.result](const ProgressSink&) { return r; });
        ASSERT_TRUE(sink.wait_for_end());
        auto ev = sink.events();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].name, c.event);
        // Stepping through the payload checks the key order as well as the values: job_id first,
        // then msg or output_path.
        auto it = ev[0].payload.begin();
        EXPECT_EQ(it.key(), "job_id");
        EXPECT_EQ(*it, id);
        ++it;
        EXPECT_EQ(it.key(), std::string(c.event) == "phase://error" ? "msg" : "output_path");
        EXPECT_EQ(*it, c.field);
    }
}

// Progress emitted before the throw is kept, and one error event is added. Its msg is what() for a
// std::exception, and "unknown exception" for a thrown int.
TEST(Jobs, AnExceptionEscapingATaskEndsItsJobWithItsText) {
    struct Case {
        std::function<void()> raise;
        const char* msg;
    };
    const Case cases[] = {
        {[] { nlohmann::json(1).get<std::string>(); }, "[json.exception.type_error.302] type must be string, but is number"},
        {[] { throw 5; }, "unknown exception"},
    };
    for (const auto& c : cases) {
        zn::test::RecordingSink sink;
        std::string id = start_job(sink, [&](const ProgressSink& s) {
            zn::emit_progress(s, "extract", "m", 5.0f);
            c.raise();
        });
        ASSERT_TRUE(sink.wait_for_end());
        auto ev = sink.events();
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[1].name, "phase://error");
        EXPECT_EQ(ev[1].payload["job_id"], id);
        EXPECT_EQ(ev[1].payload["msg"], c.msg);
    }
}

// Both builders return text in insertion order. An end time of 2.0 keeps its ".0", and a missing
// suggestion becomes null.
TEST(Jobs, ResultPayloadKeepsFieldOrder) {
    std::vector<zn::SubLine> subs{{"你好。", 0.5, 2.0}};
    std::vector<zn::QcIssue> issues{{0, "你", std::string("您")}, {3, "x", std::nullopt}};
    EXPECT_EQ(result_payload("job-1", subs, issues),
              R"({"job_id":"job-1","subs":[{"text":"你好。","start":0.5,"end":2.0}],)"
              R"("issues":[{"index":0,"original":"你","suggestion":"您"},{"index":3,"original":"x","suggestion":null}]})");
    EXPECT_EQ(error_payload("job-1", "llm: x"), R"({"job_id":"job-1","msg":"llm: x"})");
}
