// The output-time refresh of the synthesized voice against a stand-in speech
// service: it asks before synthesizing more than allowed, builds every clip
// through the render's clip builder, reports each built clip and stores what
// it answers; a second refresh synthesizes nothing.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/dispatcher.hpp"
#include "config_store/store.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/clone_fixture.hpp"
#include "pipeline/work/work_folder.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

using namespace zn;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string short_speech(const std::string&) {
    // Every text is answered with the same 0.6 s tone; the static makes the file once and reuses
    // its bytes.
    static const std::string mp3 = test::read_file(test::make_tone(test::scratch_dir() / "f" / "s.mp3", 0.6, 440, 24000));
    return mp3;
}

// Builds one timeline row in the form the refresh command reads; ai_muted marks a row the voice
// leaves out.
json subtitle(double s, double e, const std::string& text, bool ai_muted = false) {
    return {{"kind", "subtitle"}, {"start", s}, {"end", e}, {"text", text}, {"ai_muted", ai_muted}};
}

class Refresh : public ::testing::Test {
protected:
    // The fake voice's configuration is saved as the app config before any refresh, so the
    // custom_api voice source can reach the fake service.
    void SetUp() override { ASSERT_TRUE(save_app_config(voice_.config())); }

    // Five plan entries: three sentences to speak, a kept gap and a row muted for the voice;
    // the blank row gives none.
    json timeline(const std::string& last = "四") {
        // The last row's text can be swapped, giving a run one sentence that was never spoken
        // before.
        return json::array({subtitle(0, 1, "一"), {{"kind", "gap"}, {"start", 1.0}, {"end", 2.0}},
                            subtitle(2, 3, "二", true), subtitle(3, 4, "三"), subtitle(4, 5, " "), subtitle(5, 6, last)});
    }

    // Only subtitle rows go into subsA, with their text and times; the gap appears in the timeline
    // alone. maxAutoSynth sets how many sentences may be synthesized without asking first.
    commands::Answer refresh(json rows, std::uint32_t allowed, test::RecordingSink& events) {
        json lines = json::array();
        for (const auto& r : rows)
            if (r["kind"] == "subtitle") lines.push_back({{"text", r["text"]}, {"start", r["start"]}, {"end", r["end"]}});
        json args = {{"videoPath", video_.string()}, {"timeline", rows}, {"subsA", lines},
                     {"voiceSource", "custom_api"}, {"voiceId", "v1"}, {"burnSubs", false},
                     {"denoiseOutput", false}, {"maxAutoSynth", allowed}};
        return commands::invoke_and_wait("refresh_new_times", args, events);
    }

    // The stored times sit in the 字幕 folder inside the video's work folder.
    fs::path times_file() const { return pipeline::work_dir_for(video_) / "字幕" / "new_times_clone.json"; }

    std::function<void(const std::string&)> hold_;  // runs in the speech service before it answers a text
    // The fake service runs hold_ first, which lets a test pause on a chosen text, and then
    // answers with the shared tone.
    test::FakeVoice voice_{[this](const std::string& text) {
        if (hold_) hold_(text);
        return short_speech(text);
    }};
    fs::path video_ = test::make_test_video(test::scratch_dir() / "v" / "talk.mp4", 6.0);
};

}  // namespace

// With every row disabled there is nothing to build: the answer is done with zero counts, no event
// is sent and no file is written.
TEST_F(Refresh, AnEmptyPlanAnswersDoneWithNothing) {
    test::RecordingSink events;
    json rows = timeline();
    for (auto& r : rows) r["enabled"] = false;
    auto a = refresh(rows, 0, events);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->dump(), R"({"status":"done","need_synth":0,"total":0,"times":[]})");
    EXPECT_TRUE(events.events().empty());
    EXPECT_FALSE(fs::exists(times_file()));
}

TEST_F(Refresh, AsksFirstThenBuildsEveryClipAndASecondRefreshSynthesizesNothing) {
    test::RecordingSink asked;
    auto confirm = refresh(timeline(), 2, asked);
    ASSERT_TRUE(confirm) << confirm.error();
    // Three sentences (一, 三, 四) need speech but only two are allowed, so the refresh stops at
    // confirm before sending any request. Total 5 counts the gap and the muted row, and leaves out
    // the blank one.
    EXPECT_EQ(confirm->dump(), R"({"status":"confirm","need_synth":3,"total":5,"times":null})");
    EXPECT_EQ(voice_.requests(), 0u);
    EXPECT_TRUE(asked.events().empty());
    EXPECT_FALSE(fs::exists(times_file()));

    // With 3 allowed, the three sentences are synthesized. The next run with 0 allowed still
    // finishes, because nothing new needs speech, and the request count stays at 3.
    for (std::uint32_t allowed : {3u, 0u}) {
        SCOPED_TRACE(allowed);
        test::RecordingSink events;
        auto done = refresh(timeline(), allowed, events);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ((*done)["status"], "done");
        EXPECT_EQ((*done)["need_synth"], allowed);
        EXPECT_EQ((*done)["total"], 5);
        EXPECT_EQ(voice_.requests(), 3u);
        // One event per built clip, each with its own count.
        std::set<std::uint64_t> counts;
        for (const auto& e : events.named("new_times://progress")) {
            EXPECT_EQ(e.payload["total"], 5);
            counts.insert(e.payload["done"].get<std::uint64_t>());
        }
        // The counts are compared as a set, so the progress events may arrive in any order.
        EXPECT_EQ(counts, (std::set<std::uint64_t>{1, 2, 3, 4, 5}));
        // The pieces laid end to end in plan order, and the same times stored.
        const auto& times = (*done)["times"];
        ASSERT_EQ(times.size(), 5u);
        EXPECT_EQ(times[0]["new_start"], 0.0);
        EXPECT_EQ(times[1]["orig_start"], 1.0);
        EXPECT_EQ(times[4]["orig_start"], 5.0);
        // Each piece must start where the previous one ended, so the new times run on with no gap
        // or overlap.
        for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i]["new_start"], times[i - 1]["new_end"]);
        EXPECT_EQ(json::parse(test::read_file(times_file())), json::parse(times.dump()));
    }
}

TEST_F(Refresh, AFailedSentenceFailsTheRefreshAfterTheOthersAreBuilt) {
    test::RecordingSink first;
    ASSERT_TRUE(refresh(timeline(), 9, first));
    const std::string before = test::read_file(times_file());

    test::RecordingSink events;
    // Changing the last text to "失败" makes the refresh fail with a tts error. The service was
    // asked for it once, with a full stop appended, and the other four clips still sent progress.
    // The stored times are left as they were, and the temporary folder is gone.
    auto failed = refresh(timeline("失败"), 9, events);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("tts: ")) << failed.error();
    EXPECT_EQ(voice_.asked("失败。"), 1u);
    EXPECT_EQ(events.named("new_times://progress").size(), 4u);
    EXPECT_EQ(test::read_file(times_file()), before);
    EXPECT_FALSE(fs::exists(pipeline::work_dir_for(video_) / ".temp_newtimes"));
}

TEST_F(Refresh, TheJobsCancelDoesNotStopIt) {
    cancel_job();
    test::RecordingSink events;
    auto done = refresh(timeline(), 9, events);
    // The job flags are cleared right after the call so the cancel does not carry into later
    // tests; the refresh itself still built all five clips.
    clear_job_flags();
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ((*done)["times"].size(), 5u);
    EXPECT_EQ(events.named("new_times://progress").size(), 5u);
}

TEST_F(Refresh, OverlappingRefreshesOnOneVideoKeepTheirOwnFolders) {
    test::RecordingSink warm;
    ASSERT_TRUE(refresh(timeline(), 9, warm));
    // The later refresh's one new sentence waits in the speech service until another refresh has run whole.
    std::promise<void> asked, go;
    std::shared_future<void> released = go.get_future().share();
    // Only the text "五。" blocks: it signals asked, then waits until go is set.
    hold_ = [&](const std::string& text) {
        if (text != "五。") return;
        asked.set_value();
        released.wait();
    };
    test::RecordingSink later_events, other_events;
    commands::Answer later;
    std::thread later_run([&] { later = refresh(timeline("五"), 9, later_events); });
    // While the later refresh is paused in the service, a whole second refresh runs on the same
    // video; only then is the later one released. Both must succeed, and the shared temporary
    // folder must be gone afterwards.
    asked.get_future().wait();
    auto other = refresh(timeline(), 9, other_events);
    go.set_value();
    later_run.join();
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ((*later)["times"].size(), 5u);
    EXPECT_FALSE(fs::exists(pipeline::work_dir_for(video_) / ".temp_newtimes"));
}
