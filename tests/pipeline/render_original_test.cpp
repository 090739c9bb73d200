/*
 * Runs the original-sound render, run_phase2_original, from start to finish on a generated
 * four-second clip. SetUp builds the source, and render() passes it the five mixed_rows with a
 * default SubStyle. The tests check the joined output and the SRT written beside the source, the
 * audio format of each piece, the exact progress messages, and cache reuse and rebuilding over
 * repeated renders. They also cover cancellation, refusal of non-video sources, the piece key
 * text, and the start_phase2_original command sent through the dispatcher.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "commands/dispatcher.hpp"
#include "ffmpeg/media_reader.hpp"
#include "job_control/job_control.hpp"
#include "pipeline/render/original_render.hpp"
#include "pipeline/work/work_folder.hpp"
#include "process/child.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;

namespace {

// The fifth field is set true for every row; the render_plan helpers pass their enabled flag in
// that position. The last two flags stay false.
TimelineItem row(TimelineKind kind, double s, double e, std::optional<std::string> text, double speed = 1.0,
                 bool muted = false) {
    return {kind, s, e, std::move(text), true, speed, muted, false, false};
}

// A 48 kHz mono source; a sped-up gap and a muted row give silent pieces next
// to pieces that keep the source's sound.
std::vector<TimelineItem> mixed_rows() {
    // The fourth row spans only 0.01 s and is dropped: it gets no progress message, no piece and
    // no SRT cue. Four rows remain, so four pieces are made.
    return {
        row(TimelineKind::Subtitle, 0.0, 1.0, "第一句"),
        row(TimelineKind::Gap, 1.0, 2.0, std::nullopt, 2.0),
        row(TimelineKind::Subtitle, 2.0, 3.0, "第二句", 1.0, true),
        row(TimelineKind::Subtitle, 3.0, 3.01, "太短"),
        row(TimelineKind::Gap, 3.01, 4.0, std::nullopt, 1.0005),
    };
}

struct Fixture : ::testing::Test {
    fs::path video = test::scratch_dir() / "src" / "talk.mp4";
    test::RecordingSink events;
    // Every event this render emits is tagged with the job id "job-test" and recorded in events
    // for the assertions.
    ProgressSink sink{&events, "job-test"};

    void SetUp() override {
        // The source is 48 kHz mono, so the later 44100 Hz stereo check on each piece shows that
        // every piece is converted to one common format.
        test::make_test_video(video, test::VideoSpec{.seconds = 4.0, .sample_rate = 48000, .channels = 1});
    }
    Result<fs::path> render(bool burn = true) {
        return run_phase2_original(sink, video, mixed_rows(), SubStyle{}, burn, false);
    }
};

}  // namespace

TEST_F(Fixture, RendersPiecesJoinsAndWritesTheSrtBesideTheSource) {
    auto out = render();
    ASSERT_TRUE(out) << app_error_text(out.error());
    // The output is named after the source's stem with "_原声" added, and it is written in the
    // source's folder, not in the work folder.
    EXPECT_EQ(*out, video.parent_path() / "talk_原声.mp4");
    EXPECT_EQ(test::read_file(video.parent_path() / "talk_原声.srt").substr(0, 2), "1\n");

    auto facts = test::probe_media(*out);
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    // 1 + 1/2 + 1 + 0.99 seconds of kept rows; each piece may run over by a frame or an audio block.
    EXPECT_NEAR(facts.duration, 3.49, 0.25);
    EXPECT_NEAR(facts.first("video")->duration, facts.first("audio")->duration, 0.1);
    // Decodes the whole output to the null muxer with the system ffmpeg. Any text on stderr or a
    // failing exit status means the join produced a broken stream.
    auto decode = process::run_capture({test::system_ffmpeg(), "-v", "error", "-i", out->string(), "-f", "null", "-"});
    ASSERT_TRUE(decode);
    EXPECT_EQ(decode->err, "");
    EXPECT_TRUE(decode->status.success());

    // Silent and sound-keeping pieces share one audio format, so the stream-copy join is valid.
    for (const auto& e : fs::directory_iterator(work_dir_for(video) / "片段")) {
        auto audio = test::probe_media(e.path()).first("audio");
        ASSERT_TRUE(audio) << e.path();
        EXPECT_EQ(audio->sample_rate, 44100) << e.path();
        EXPECT_EQ(audio->channels, 2) << e.path();
    }

    auto msgs = events.progress_messages();
    // The 8 messages are: the header, one message each for rows 1, 2, 3 and 5, the summary, the
    // join and the finish.
    ASSERT_EQ(msgs.size(), 8u);
    EXPECT_EQ(msgs[0], "处理 5 个视频片段（原声模式）...");
    EXPECT_EQ(msgs[1], "字幕 1/5 [00:00:00]（切割）第一句");
    EXPECT_EQ(msgs[2], "间隙 2/5 [00:00:01]（切割）1.0s");
    // Row numbers count every row, the skipped one included, so the last kept row reports as 5/5.
    // Its 0.99 s length is shown as "1.0s".
    EXPECT_EQ(msgs[4], "间隙 5/5 [00:00:03]（切割）1.0s");  // the too-short row reports nothing
    EXPECT_EQ(msgs[5], "✅ 片段处理完成：共 4 段，0 段命中缓存（跳过切割）");
    EXPECT_EQ(msgs[6], "拼接片段...");
    EXPECT_EQ(msgs[7], "完成 → " + out->string());
    // The fifth progress event carries 75.0 percent.
    auto pct = events.named("phase://progress")[4].payload["pct"].get<double>();
    EXPECT_DOUBLE_EQ(pct, 75.0);
    // The temporary folder inside the work folder is gone once the render succeeds.
    EXPECT_FALSE(fs::exists(work_dir_for(video) / ".temp_original"));
}

TEST_F(Fixture, SrtCuesFollowThePieceLengths) {
    ASSERT_TRUE(render(false));
    auto srt = test::read_file(video.parent_path() / "talk_原声.srt");
    // 第一句 for about 1 s from 0; the gap at double speed for about 0.5 s; 第二句 for about 1 s.
    auto secs = [&](std::size_t pos) {
        return std::stoi(srt.substr(pos, 2)) * 3600 + std::stoi(srt.substr(pos + 3, 2)) * 60 +
               std::stoi(srt.substr(pos + 6, 2)) + std::stoi(srt.substr(pos + 9, 3)) / 1000.0;
    };
    ASSERT_EQ(srt.substr(0, 19), "1\n00:00:00,000 --> ") << srt;
    double end1 = secs(19);
    auto second = srt.find("\n\n2\n");
    ASSERT_NE(second, std::string::npos) << srt;
    double start2 = secs(second + 4), end2 = secs(second + 4 + 17);
    EXPECT_NEAR(end1, 1.0, 0.1);
    EXPECT_NEAR(start2 - end1, 0.5, 0.15);
    EXPECT_NEAR(end2 - start2, 1.0, 0.1);
    EXPECT_NE(srt.find("第一句"), std::string::npos);
    EXPECT_NE(srt.find("第二句"), std::string::npos);
    EXPECT_EQ(srt.find("太短"), std::string::npos);
}

TEST_F(Fixture, SecondRenderReusesPiecesAndRebuildsBrokenOnes) {
    ASSERT_TRUE(render());
    auto pieces = work_dir_for(video) / "片段";
    // One cached piece per kept row: four files.
    EXPECT_EQ(std::distance(fs::directory_iterator(pieces), {}), 4);

    ASSERT_TRUE(render());
    // The first render left 8 messages, so index 8 + 5 is the second render's summary line,
    // reporting all 4 pieces taken from the cache.
    EXPECT_EQ(events.progress_messages()[8 + 5], "✅ 片段处理完成：共 4 段，4 段命中缓存（跳过切割）");

    // A piece cut short by a crash no longer reads, and a video that is not one of
    // this program's pieces (an older layout) would drift at the join: both are built again.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(pieces)) files.push_back(e.path());
    // The first piece becomes an empty file and the second becomes a copy of the whole source.
    // Only the other two count as cache hits, giving the "2 段" summary.
    test::write_file(files[0], "");
    fs::copy_file(video, files[1], fs::copy_options::overwrite_existing);
    ASSERT_TRUE(render());
    EXPECT_EQ(events.progress_messages()[16 + 5], "✅ 片段处理完成：共 4 段，2 段命中缓存（跳过切割）");
    // After the rebuild, every cached piece reads back as a valid piece length again.
    for (const auto& f : files) EXPECT_TRUE(ffmpeg::read_piece_length(f)) << f;
}

TEST_F(Fixture, CancelStopsBeforeTheFirstRow) {
    // The cancel flag is global job state: it is set before the render and cleared right after, so
    // later tests run normally.
    cancel_job();
    auto out = render();
    clear_job_flags();
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().is_cancelled());
    EXPECT_FALSE(fs::exists(video.parent_path() / "talk_原声.mp4"));
    // A cancelled render leaves neither an output nor a temporary folder.
    EXPECT_FALSE(fs::exists(work_dir_for(video) / ".temp_original"));
}

// A missing path gives NotFound. A directory named like a video, a text file and an audio-only
// file each give Invalid with the path in the message.
TEST(OriginalRender, ASourceThatIsNoVideoFailsBeforeAnyFolderIsMade) {
    test::RecordingSink events;
    ProgressSink sink{&events, "job-test"};
    auto dir = test::scratch_dir() / "in";
    test::write_file(dir / "notes.txt", "text");
    fs::create_directories(dir / "folder.mp4");
    struct Case {
        fs::path video;
        AppError error;
    } const cases[] = {
        {dir / "none.mp4", AppError::NotFound("视频不存在: " + (dir / "none.mp4").string())},
        {dir / "folder.mp4", AppError::Invalid("不是视频文件: " + (dir / "folder.mp4").string())},
        {dir / "notes.txt", AppError::Invalid("不是视频文件: " + (dir / "notes.txt").string())},
        {test::make_tone(dir / "tone.m4a", 0.5), AppError::Invalid("不是视频文件: " + (dir / "tone.m4a").string())},
    };
    for (const auto& c : cases) {
        auto out = run_phase2_original(sink, c.video, {row(TimelineKind::Subtitle, 0, 1, "a")}, SubStyle{}, false, false);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), c.error);
    }
    // Only notes.txt, folder.mp4 and tone.m4a remain in dir, so no work folder was created for any
    // of the refused sources.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3);
    // A refusal happens before any progress is reported.
    EXPECT_TRUE(events.events().empty());
}

TEST(OriginalRender, PieceKeyText) {
    TimelineItem r{TimelineKind::Gap, 1.0, 2.5, std::nullopt, true, 2.0, false, false, false};
    // The key joins the MD5, "orig", start, end, "m" plus the muted flag, "s" plus the speed
    // argument, and "f0.08", then appends the last argument as given.
    EXPECT_EQ(orig_piece_key("abc", r, 2.0, false, "|v2"), "abc|orig|1|2.5|mfalse|s2|f0.08|v2");
    r.kind = TimelineKind::Subtitle;
    r.muted = true;
    // The row's speed is still 2.0 here, yet the key shows "s1", so the key takes the speed
    // argument and not the row's own speed. With the fourth argument true, "dn1" comes before the
    // suffix. An empty MD5 leaves the key starting with "|orig".
    EXPECT_EQ(orig_piece_key("", r, 1.0, true, "|v2|btrue|st0123abcd"), "|orig|1|2.5|mtrue|s1|f0.08|dn1|v2|btrue|st0123abcd");
}

TEST_F(Fixture, StartCommandRunsTheRenderAsAJob) {
    nlohmann::json timeline = nlohmann::json::array();
    timeline.push_back({{"kind", "subtitle"}, {"start", 0.0}, {"end", 1.0}, {"text", "你好"}});
    timeline.push_back({{"kind", "gap"}, {"start", 1.0}, {"end", 2.0}, {"speed", 2}});
    nlohmann::json args = {{"videoPath", video.string()}, {"timeline", timeline}, {"burnSubs", false},
                           {"denoiseOutput", false}};
    // A cancel left pending beforehand must not stop this job, because the start command clears
    // it.
    cancel_job();  // a start clears a pending cancel
    auto answer = commands::invoke_and_wait("start_phase2_original", args, events);
    ASSERT_TRUE(answer) << answer.error();
    std::string job = answer->get<std::string>();
    EXPECT_TRUE(job.starts_with("job-"));
    // The command answers with the job id at once; the render runs on as a job until its end event
    // arrives.
    ASSERT_TRUE(events.wait_for_end());
    auto finished = events.named("phase://finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].payload["job_id"], job);
    EXPECT_EQ(finished[0].payload["output_path"], (video.parent_path() / "talk_原声.mp4").string());
    EXPECT_TRUE(fs::exists(video.parent_path() / "talk_原声.srt"));
}

TEST(OriginalRender, StartCommandRejectsBadArguments) {
    test::RecordingSink events;
    // The single timeline entry has only a kind, so parsing fails. The error names both the field
    // and the command.
    nlohmann::json args = {{"videoPath", "/x.mp4"}, {"timeline", {{{"kind", "gap"}}}}, {"burnSubs", true},
                           {"denoiseOutput", true}};
    auto answer = commands::invoke_and_wait("start_phase2_original", args, events);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("timeline"), std::string::npos) << answer.error();
    EXPECT_NE(answer.error().find("start_phase2_original"), std::string::npos);
    // An empty timeline passes, so the next problem reported is the missing denoiseOutput field.
    args["timeline"] = nlohmann::json::array();
    args.erase("denoiseOutput");
    answer = commands::invoke_and_wait("start_phase2_original", args, events);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("denoiseOutput"), std::string::npos) << answer.error();
    // Argument errors are returned directly and emit no job events.
    EXPECT_TRUE(events.events().empty());
}
