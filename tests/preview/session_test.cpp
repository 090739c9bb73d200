// Preview sessions on real media: the events a session sends, the segment
// files it announces, what it leaves behind, and how seek, cancel, failures,
// overlapping sessions and a source without sound are handled.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <thread>

#include "commands/dispatcher.hpp"
#include "config_store/store.hpp"
#include "pipeline/clone_fixture.hpp"
#include "pipeline/work/work_folder.hpp"
#include "preview/segment_checks.hpp"
#include "preview/session.hpp"
#include "config_store/processed_registry.hpp"
#include "support/fake_call.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"
#include "support/timeline_rows.hpp"

using namespace zn;
using namespace zn::preview;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using test::timeline_row;

// Five enabled rows of a 6-second video (a muted one and a gap at double speed among them), one disabled.
std::vector<TimelineItem> five_rows() {
    auto muted = timeline_row(TimelineKind::Subtitle, 4.0, 5.2, "三");
    muted.muted = true;
    return {timeline_row(TimelineKind::Subtitle, 0.0, 1.2, "一"), timeline_row(TimelineKind::Gap, 1.2, 2.0, std::nullopt),
            timeline_row(TimelineKind::Subtitle, 2.0, 3.1, "二"), timeline_row(TimelineKind::Gap, 3.1, 4.0, std::nullopt, 2.0),
            muted, timeline_row(TimelineKind::Subtitle, 5.2, 6.0, "删", 1.0, false)};
}

PreviewArgs args_for(const fs::path& video, std::vector<TimelineItem> rows, double start_orig = 0.0) {
    PreviewArgs a;
    a.video_path = video.string();
    a.timeline = std::move(rows);
    a.voice_mode = VoiceMode::Original;
    a.start_orig = start_orig;
    return a;
}

// Registers the session as start_preview does and runs it on this thread.
void run_session(test::RecordingSink& events, const std::string& id, const PreviewArgs& args,
                 SessionOptions options = {}) {
    auto control = std::make_shared<PreviewControl>();
    lock_preview_sessions().sessions[id] = control;
    options.retry_pause = 0ms;
    run_preview_session(events, id, args, control, options);
}

std::vector<std::size_t> seg_order(const test::RecordingSink& events) {
    std::vector<std::size_t> out;
    for (const auto& e : events.named("preview://seg")) out.push_back(e.payload["index"].get<std::size_t>());
    return out;
}

// An ffmpeg that notes each run in a log before running the real one.
fs::path logging_ffmpeg(const std::string& extra = "") {
    const fs::path dir = test::scratch_dir() / "bin";
    const fs::path log = test::scratch_dir() / "ffmpeg.log";
    auto tool = test::write_fake_tool(dir, "ffmpeg",
                                      "echo \"$*\" >> '" + log.string() + "'\n" + extra + "exec " +
                                          test::system_ffmpeg() + " \"$@\"\n");
    test::write_fake_tool(dir, "ffprobe", "exec " + test::system_ffprobe() + " \"$@\"\n");
    test::configure_ffmpeg_path(tool.string());
    return log;
}

// An ffmpeg that notes the start and the end of each run in a log; a run whose
// arguments hold `hold` waits (30 s at most) until the file `go` exists.
fs::path noting_ffmpeg(const std::string& hold, const fs::path& go) {
    const fs::path dir = test::scratch_dir() / "bin";
    const fs::path log = test::scratch_dir() / "ffmpeg.log";
    auto tool = test::write_fake_tool(
        dir, "ffmpeg",
        "echo \"start $*\" >> '" + log.string() + "'\n" + "case \" $* \" in *'" + hold +
            "'*) n=0; while [ ! -e '" + go.string() +
            "' ] && [ $n -lt 1500 ]; do sleep 0.02; n=$((n+1)); done;; esac\n" + test::system_ffmpeg() +
            " \"$@\"\nrc=$?\necho \"end $*\" >> '" + log.string() + "'\nexit $rc\n");
    test::write_fake_tool(dir, "ffprobe", "exec " + test::system_ffprobe() + " \"$@\"\n");
    test::configure_ffmpeg_path(tool.string());
    return log;
}

// The log's lines, in order.
std::vector<std::string> log_lines(const fs::path& log) {
    std::istringstream in(test::read_file(log));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Where the first line that starts with `kind` ("start" or "end") and holds `what` stands; the line count when none does.
std::size_t first_line(const std::vector<std::string>& lines, std::string_view kind, std::string_view what) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with(kind) && lines[i].find(what) != std::string::npos) return i;
    return lines.size();
}

std::size_t lines_in(const fs::path& p) {
    std::string text = test::read_file(p);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class PreviewSession : public ::testing::Test {
protected:
    fs::path video_ = test::make_test_video(test::scratch_dir() / "v" / "talk.mp4", 6.0);
    fs::path work_ = pipeline::work_dir_for(video_);
};

}  // namespace

TEST_F(PreviewSession, AnnouncesEverySegmentOnceFromTheStartIndexAndEndsWithDone) {
    auto log = logging_ffmpeg();
    test::RecordingSink events;
    // The nearest start to 3.15 s is the gap at 3.1 s (index 3); one worker takes 3, 4, 0, 1, 2.
    run_session(events, "pv-1", args_for(video_, five_rows(), 3.15), {.workers = 1});
    auto all = events.events();
    ASSERT_GE(all.size(), 7u);
    EXPECT_EQ(all.front().name, "preview://plan");
    EXPECT_EQ(all.front().payload["start_index"], 3);
    EXPECT_EQ(all.front().payload["segs"].size(), 5u);
    EXPECT_EQ(all.front().payload["segs"][1]["text"], nullptr);
    EXPECT_EQ(all.back().name, "preview://done");
    EXPECT_EQ(all.back().payload, json({{"session_id", "pv-1"}}));
    EXPECT_TRUE(events.named("preview://error").empty());
    EXPECT_EQ(seg_order(events), (std::vector<std::size_t>{3, 4, 0, 1, 2}));

    std::map<std::size_t, json> first;
    for (const auto& e : events.named("preview://seg")) {
        const auto& p = e.payload;
        first[p["index"]] = p;
        EXPECT_EQ(p["session_id"], "pv-1");
        EXPECT_EQ(p["codec"], "video/mp4; codecs=\"avc1.64000d,mp4a.40.2\"");
        EXPECT_EQ(fs::path(p["path"].get<std::string>()).parent_path(), work_ / "_preview");
        test::expect_playable_segment(p["path"].get<std::string>());
    }
    // The gap at double speed lasts half its span (a segment reaches a picture and
    // two AAC frames at most beyond its piece).
    EXPECT_NEAR(first[3]["dur"].get<double>(), 0.45 + 0.045, 0.045);
    EXPECT_NEAR(first[0]["dur"].get<double>(), 1.2 + 0.045, 0.045);

    // The output timing of the kept pieces and the registry entry with an empty result.
    auto times = json::parse(test::read_file(work_ / "字幕" / "new_times_original.json"));
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times[3]["orig_start"], 3.1);
    EXPECT_NEAR(times[3]["new_end"].get<double>() - times[3]["new_start"].get<double>(), 0.45, 0.025);
    EXPECT_EQ(times[3]["new_start"], times[2]["new_end"]);
    auto entries = load_processed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].result_name, "");
    EXPECT_EQ(entries[0].video_md5.size(), 32u);
    EXPECT_FALSE(fs::exists(work_ / ".temp_preview"));
    EXPECT_EQ(get_preview_session("pv-1"), nullptr);

    // A second session finds every piece and segment file in place: no ffmpeg runs.
    const std::size_t runs = lines_in(log);
    test::RecordingSink again;
    run_session(again, "pv-2", args_for(video_, five_rows()));
    EXPECT_EQ(lines_in(log), runs);
    ASSERT_EQ(again.events().back().name, "preview://done");
    auto order = seg_order(again);
    std::multiset<std::size_t> seen(order.begin(), order.end());
    EXPECT_EQ(seen, (std::multiset<std::size_t>{0, 1, 2, 3, 4}));
    for (const auto& e : again.named("preview://seg"))
        EXPECT_EQ(e.payload["path"], first[e.payload["index"]]["path"]);
}

TEST_F(PreviewSession, ASeekMovesWhatTheWorkersTakeNext) {
    test::RecordingSink events;
    events.on_event = [](const test::RecordedEvent& e) {
        if (e.name == "preview://seg" && e.payload["index"] == 3) {
            EXPECT_EQ(test::call("preview_seek", {{"sessionId", "pv-seek"}, {"index", 1}}), commands::Answer(nullptr));
        }
    };
    run_session(events, "pv-seek", args_for(video_, five_rows(), 3.15), {.workers = 1});
    EXPECT_EQ(seg_order(events), (std::vector<std::size_t>{3, 1, 2, 4, 0}));
    EXPECT_EQ(events.events().back().name, "preview://done");
}

TEST_F(PreviewSession, ASoughtSegmentStartsItsOwnRunBesideTheRunsUnderWay) {
    // One regular run at a time: the cut of the gap at 1.2 s (segment 1) holds
    // until the test lets it go; meanwhile the user seeks to segment 3.
    const fs::path go = test::scratch_dir() / "go";
    auto log = noting_ffmpeg(" -ss 1.2 ", go);
    test::RecordingSink events;
    const std::string id = start_preview(events, args_for(video_, five_rows()), {.retry_pause = 0ms, .workers = 1});
    auto held = [&] {
        const auto lines = log_lines(log);
        return first_line(lines, "start", " -ss 1.2 ") < lines.size();
    };
    for (int i = 0; i < 1500 && !held(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(test::call("preview_seek", {{"sessionId", id}, {"index", 3}}), commands::Answer(nullptr));
    auto announced = [&](std::size_t index) {
        for (const auto& e : events.named("preview://seg"))
            if (e.payload["index"] == index) return true;
        return false;
    };
    bool sought_while_held = false;
    for (int i = 0; i < 1500 && !(sought_while_held = announced(3)); ++i) std::this_thread::sleep_for(20ms);
    test::write_file(go, "");
    ASSERT_TRUE(events.wait_for("preview://done", 60s));

    // The sought segment came while the earlier run was still under way; its
    // runs started and ended before that one ended.
    EXPECT_TRUE(sought_while_held);
    const auto lines = log_lines(log);
    const std::size_t held_end = first_line(lines, "end", " -ss 1.2 ");
    ASSERT_LT(held_end, lines.size());
    EXPECT_LT(first_line(lines, "start", " -ss 3.1 "), held_end);
    EXPECT_LT(first_line(lines, "end", " -ss 3.1 "), held_end);
    // The room is for that one run: the segments after it waited for a regular place.
    EXPECT_GT(first_line(lines, "start", " -ss 4 "), held_end);
    EXPECT_GT(first_line(lines, "start", " -ss 2 "), held_end);
    EXPECT_EQ(seg_order(events), (std::vector<std::size_t>{0, 3, 1, 4, 2}));
    EXPECT_TRUE(events.named("preview://error").empty());
    for (int i = 0; i < 3000 && get_preview_session(id); ++i) std::this_thread::sleep_for(10ms);
}

TEST_F(PreviewSession, TheSourcesFactsAndDigestAreReadOncePerStateOfTheFile) {
    test::RecordingSink first;
    run_session(first, "pv-first", args_for(video_, five_rows()));
    ASSERT_EQ(first.events().back().name, "preview://done");

    // Other bytes of the same size under the same time: a session that read
    // the file again could not open it, or would name other pieces and cut them from it.
    struct stat before {};
    ASSERT_EQ(::stat(video_.c_str(), &before), 0);
    test::write_file(video_, std::string(static_cast<std::size_t>(before.st_size), 'x'));
    const struct timespec kept[2] = {before.st_mtim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, video_.c_str(), kept, 0), 0);
    test::RecordingSink second;
    run_session(second, "pv-second", args_for(video_, five_rows()));
    EXPECT_TRUE(second.named("preview://error").empty());
    ASSERT_EQ(second.events().back().name, "preview://done");
    EXPECT_EQ(second.named("preview://seg").size(), 5u);
    for (const auto& e : second.named("preview://seg")) EXPECT_FALSE(e.payload["path"].get<std::string>().empty());

    // A new modification time is a changed file: read again, it is no video.
    struct timespec later[2] = {before.st_mtim, before.st_mtim};
    later[1].tv_sec += 1;
    ASSERT_EQ(::utimensat(AT_FDCWD, video_.c_str(), later, 0), 0);
    test::RecordingSink third;
    run_session(third, "pv-third", args_for(video_, five_rows()));
    auto all = third.events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "preview://error");
    EXPECT_TRUE(all[0].payload["msg"].get<std::string>().starts_with("ffmpeg: ")) << all[0].payload["msg"];
}

TEST_F(PreviewSession, ACancelledSessionEndsSilently) {
    test::RecordingSink events;
    events.on_event = [](const test::RecordedEvent& e) {
        if (e.name == "preview://seg") {
            EXPECT_EQ(test::call("preview_cancel", {{"sessionId", "pv-cancel"}}), commands::Answer(nullptr));
        }
    };
    run_session(events, "pv-cancel", args_for(video_, five_rows()), {.workers = 1});
    EXPECT_EQ(seg_order(events), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(events.named("preview://done").empty());
    EXPECT_TRUE(events.named("preview://error").empty());
    EXPECT_FALSE(fs::exists(work_ / "字幕" / "new_times_original.json"));
    EXPECT_TRUE(load_processed().empty());
    EXPECT_FALSE(fs::exists(work_ / ".temp_preview"));
    EXPECT_EQ(get_preview_session("pv-cancel"), nullptr);
    // Ended or never registered: both commands answer null and change nothing.
    for (const char* id : {"pv-cancel", "pv-never"}) {
        EXPECT_EQ(test::call("preview_seek", {{"sessionId", id}, {"index", 7}}), commands::Answer(nullptr));
        EXPECT_EQ(test::call("preview_cancel", {{"sessionId", id}}), commands::Answer(nullptr));
        EXPECT_EQ(get_preview_session(id), nullptr);
    }
}

TEST_F(PreviewSession, AFailingSegmentIsTriedTwiceThenReportedAndPassedOver) {
    // The run that cuts the row starting at 2.345 s fails.
    auto log = logging_ffmpeg("case \" $* \" in *' -ss 2.345 '*) exit 1;; esac\n");
    auto rows = five_rows();
    rows[2].start = 2.345;
    test::RecordingSink events;
    events.on_event = [](const test::RecordedEvent& e) {
        if (e.name == "preview://error")  // a seek back to it does not bring it back
            (void)test::call("preview_seek", {{"sessionId", "pv-fail"}, {"index", 2}});
    };
    run_session(events, "pv-fail", args_for(video_, rows), {.workers = 1});
    auto all = events.events();
    std::vector<std::string> names;
    for (const auto& e : all) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"preview://plan", "preview://seg", "preview://seg", "preview://error",
                                                "preview://seg", "preview://seg", "preview://seg", "preview://done"}));
    EXPECT_EQ(seg_order(events), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(all[4].payload.dump(), R"({"session_id":"pv-fail","index":2,"path":"","dur":0.0,"codec":""})");
    EXPECT_NE(all[3].payload["msg"].get<std::string>().find("ffmpeg: "), std::string::npos);
    // Each attempt is a picture run beside a sound run.
    std::istringstream runs(test::read_file(log));
    std::size_t attempts = 0;
    for (std::string run; std::getline(runs, run);)
        attempts += run.find(" -ss 2.345 ") != std::string::npos && run.find("libx264") != std::string::npos;
    EXPECT_EQ(attempts, 2u);
    // The new times hold only the segments that produced a clip.
    auto times = json::parse(test::read_file(work_ / "字幕" / "new_times_original.json"));
    EXPECT_EQ(times.size(), 4u);
}

TEST_F(PreviewSession, FailuresWhilePreparingSendOnlyTheError) {
    auto disabled = five_rows();
    for (auto& r : disabled) r.enabled = false;
    auto recording = args_for(video_, five_rows());
    recording.voice_mode = VoiceMode::Recording;
    struct Case {
        const char* what;
        PreviewArgs args;
        std::string msg;
    } cases[] = {
        {"recording", recording, "invalid: 复录模式暂不支持预览（待复录增量迁移一并补）"},
        {"no enabled row", args_for(video_, disabled), "invalid: 没有可预览的片段"},
        {"no plan entry", [&] {
             auto a = args_for(video_, {timeline_row(TimelineKind::Subtitle, 0.0, 1.0, "  ")});
             a.voice_mode = VoiceMode::Clone;
             a.subs = {{"  ", 0.0, 1.0}};
             return a;
         }(), "invalid: 没有可预览的片段"},
        {"no video", args_for(test::scratch_dir() / "v" / "gone.mp4", five_rows()), "ffmpeg: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingSink events;
        run_session(events, "pv-x", c.args);
        auto all = events.events();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].name, "preview://error");
        EXPECT_EQ(all[0].payload["session_id"], "pv-x");
        EXPECT_TRUE(all[0].payload["msg"].get<std::string>().starts_with(c.msg)) << all[0].payload["msg"];
        EXPECT_FALSE(fs::exists(pipeline::work_dir_for(c.args.video_path) / ".temp_preview"));
        EXPECT_EQ(get_preview_session("pv-x"), nullptr);
    }
}

TEST_F(PreviewSession, OverlappingSessionsOnOneVideoKeepTheirOwnFiles) {
    // The cut of the row at 0.123 s waits until the test lets it go.
    const fs::path go = test::scratch_dir() / "go";
    auto log = logging_ffmpeg("case \" $* \" in *' -ss 0.123 '*) n=0; while [ ! -e '" + go.string() +
                              "' ] && [ $n -lt 1500 ]; do sleep 0.02; n=$((n+1)); done;; esac\n");
    auto later_rows = five_rows();
    later_rows[0].start = 0.123;
    test::RecordingSink later, earlier;
    start_preview(later, args_for(video_, later_rows));
    for (int i = 0; i < 1500 && test::read_file(log).find(" -ss 0.123 ") == std::string::npos; ++i)
        std::this_thread::sleep_for(20ms);
    // Another session on the same video starts and ends while that cut waits, then the cut goes on.
    run_session(earlier, "pv-earlier", args_for(video_, five_rows()));
    test::write_file(go, "");
    ASSERT_TRUE(later.wait_for("preview://done", 60s));
    for (auto* events : {&earlier, &later}) {
        EXPECT_TRUE(events->named("preview://error").empty());
        EXPECT_EQ(events->events().back().name, "preview://done");
        std::set<std::size_t> seen;
        for (const auto& e : events->named("preview://seg")) {
            seen.insert(e.payload["index"].get<std::size_t>());
            EXPECT_FALSE(e.payload["path"].get<std::string>().empty());
        }
        EXPECT_EQ(seen.size(), 5u);
    }
    for (int i = 0; i < 200 && fs::exists(work_ / ".temp_preview"); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fs::exists(work_ / ".temp_preview"));
}

TEST_F(PreviewSession, ASourceWithoutSoundGivesSegmentsWithASilentTrack) {
    auto mute = test::make_test_video(test::scratch_dir() / "v" / "mute.mp4", test::VideoSpec{.seconds = 6.0, .audio = false});
    test::RecordingSink events;
    run_session(events, "pv-mute", args_for(mute, five_rows()));
    EXPECT_EQ(events.events().back().name, "preview://done");
    EXPECT_EQ(events.named("preview://seg").size(), 5u);
    for (const auto& e : events.named("preview://seg")) {
        test::expect_playable_segment(e.payload["path"].get<std::string>());
        auto facts = test::probe_media(e.payload["path"].get<std::string>());
        EXPECT_NEAR(facts.first("audio")->duration, e.payload["dur"].get<double>(), 0.001);
    }
}

TEST_F(PreviewSession, TheSynthesizedVoicePlaysFromTheRendersWeldedClips) {
    test::FakeVoice voice([](const std::string&) {
        static const std::string mp3 = test::read_file(test::make_tone(test::scratch_dir() / "f" / "s.mp3", 0.7, 440, 24000));
        return mp3;
    });
    ASSERT_TRUE(save_app_config(voice.config()));
    auto args = args_for(video_, five_rows());
    args.voice_mode = VoiceMode::Clone;
    args.voice_source = VoiceSource::CustomApi;
    args.voice_id = "v1";
    args.timeline[4].ai_muted = true;
    args.subs = {{"一", 0.0, 1.2}, {"二", 2.0, 3.1}, {"三", 4.0, 5.2}};
    test::RecordingSink events;
    run_session(events, "pv-clone", args);
    ASSERT_EQ(events.events().back().name, "preview://done");
    EXPECT_TRUE(events.named("preview://error").empty());
    auto segs = events.named("preview://seg");
    ASSERT_EQ(segs.size(), 5u);
    for (const auto& e : segs) {
        EXPECT_TRUE(fs::path(e.payload["path"].get<std::string>()).filename().string().starts_with("pseg_"));
        EXPECT_EQ(fs::path(e.payload["path"].get<std::string>()).filename().string().find("weld_"), std::string::npos);
        test::expect_playable_segment(e.payload["path"].get<std::string>());
    }
    EXPECT_EQ(voice.requests(), 2u);  // the row muted for the voice is not spoken
    auto times = json::parse(test::read_file(work_ / "字幕" / "new_times_clone.json"));
    EXPECT_EQ(times.size(), 5u);
}

TEST_F(PreviewSession, ASessionStartedAsAnotherEndsPreparesItsFolder) {
    test::RecordingSink warm;
    run_session(warm, "pv-warm", args_for(video_, five_rows()));
    // The window is reopened the moment the last session reports its end, five times over.
    for (int round = 0; round < 5; ++round) {
        test::RecordingSink before, after;
        std::string after_id;
        before.on_event = [&](const test::RecordedEvent& e) {
            if (e.name == "preview://done") after_id = start_preview(after, args_for(video_, five_rows()));
        };
        run_session(before, "pv-r" + std::to_string(round), args_for(video_, five_rows()));
        ASSERT_TRUE(after.wait_for("preview://done", std::chrono::seconds(30)));
        EXPECT_TRUE(after.named("preview://error").empty());
        // Its thread is done with the sink once the session has left the registry.
        for (int i = 0; i < 3000 && get_preview_session(after_id); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(get_preview_session(after_id), nullptr);
    }
}
