// Renders of one video at once, in one process and in several: each works in
// a temporary folder of its own, both complete with whole outputs, and the
// folder of a render that was killed is cleared by a later one while another
// render goes on unharmed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "pipeline/clone_fixture.hpp"
#include "pipeline/render/clone_render.hpp"
#include "pipeline/render/original_render.hpp"
#include "pipeline/work/work_folder.hpp"
#include "process/child.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"
#include "support/self_child.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TimelineItem row(TimelineKind kind, double s, double e, std::optional<std::string> text, bool muted = false) {
    return {kind, s, e, std::move(text), true, 1.0, muted, false, false};
}

// 2.5 s of the source kept, in three pieces.
std::vector<TimelineItem> rows() {
    return {row(TimelineKind::Subtitle, 0.0, 1.0, "第一句", true), row(TimelineKind::Gap, 1.0, 1.5, std::nullopt, true),
            row(TimelineKind::Subtitle, 1.5, 2.5, "第二句", true)};
}
std::vector<SubLine> lines() { return {{"第一句", 0, 0}, {"第二句", 0, 0}}; }
constexpr double kKeptSeconds = 2.5;

fs::path fixture_video() { return test::scratch_dir() / "src" / "talk.mp4"; }

// Every sentence is spoken in 0.4 s.
std::string speech(const std::string&) {
    static const std::string mp3 = test::read_file(test::make_tone(test::scratch_dir() / "f" / "s.mp3", 0.4, 440, 24000));
    return mp3;
}

Result<fs::path> render(const std::string& mode, const fs::path& video) {
    test::RecordingSink events;
    ProgressSink sink{&events, "job-" + mode};
    if (mode == "clone") {
        test::FakeVoice voice{speech};
        return run_phase2_clone(sink, video, rows(), lines(), VoiceSource::CustomApi, "v", voice.config(), true, false);
    }
    return run_phase2_original(sink, video, rows(), SubStyle{}, true, false);
}

// The whole output decodes and lasts as planned; `quiet`: without a word from the decoder.
void expect_whole(const fs::path& output, double seconds, bool quiet = true) {
    auto decode = process::run_capture({test::system_ffmpeg(), "-v", "error", "-i", output.string(), "-f", "null", "-"});
    ASSERT_TRUE(decode);
    EXPECT_TRUE(decode->status.success()) << output;
    if (quiet) EXPECT_EQ(decode->err, "") << output;
    EXPECT_NEAR(test::probe_media(output).duration, seconds, 0.1) << output;
}

// The synthesized-voice output's planned length: where its output timing ends.
double planned_clone_seconds(const fs::path& video) {
    auto times = nlohmann::json::parse(test::read_file(work_dir_for(video) / "字幕" / "new_times_clone.json"));
    return times.back().at("new_end").get<double>();
}

// This test program again, running only RenderChild.RunsOneRender with the given render.
process::Child start_child(const std::string& mode, const std::vector<std::string>& env = {}) {
    process::SpawnOptions opts;
    opts.pipe_stdout = false;
    opts.pipe_stderr = false;
    opts.inherit_stderr = true;
    opts.env = env;
    opts.env.push_back("ZNTK_TEST_CHILD_RENDER=" + mode);
    opts.env.push_back("ZNTK_TEST_CHILD_VIDEO=" + fixture_video().string());
    auto child = process::spawn(test::this_program_running("RenderChild.RunsOneRender"), opts);
    if (!child) throw std::runtime_error(app_error_text(child.error()));
    return *child;
}

bool child_passed(const process::Child& c) { return process::wait_child(c.pid).success(); }

// The run folders under a temporary root, as they are now.
std::vector<fs::path> run_folders(const fs::path& root) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (fs::exists(it->path() / ".lock")) found.push_back(it->path());
    return found;
}

std::vector<fs::path> wait_for_run_folders(const fs::path& root, std::size_t n) {
    for (int i = 0; i < 3000; ++i) {
        auto found = run_folders(root);
        if (found.size() >= n) return found;
        std::this_thread::sleep_for(10ms);
    }
    return run_folders(root);
}

struct RenderConcurrency : ::testing::Test {
    fs::path video = fixture_video();
    void SetUp() override {
        test::make_test_video(video, test::VideoSpec{.seconds = 2.5, .sample_rate = 48000, .channels = 1});
    }
    fs::path output(const std::string& mode) const {
        return video.parent_path() / (mode == "clone" ? "talk_AI声.mp4" : "talk_原声.mp4");
    }
};

}  // namespace

// Not a test of its own: the body of a child process started by the tests below.
TEST(RenderChild, RunsOneRender) {
    const char* mode = std::getenv("ZNTK_TEST_CHILD_RENDER");
    if (!mode) GTEST_SKIP() << "runs only as a child of the tests below";
    if (const char* tool = std::getenv("ZNTK_TEST_CHILD_FFMPEG")) test::configure_ffmpeg_path(tool);
    auto out = render(mode, std::getenv("ZNTK_TEST_CHILD_VIDEO"));
    ASSERT_TRUE(out) << app_error_text(out.error());
}

TEST_F(RenderConcurrency, TwoRendersInOneProcessBothComplete) {
    auto first = std::async(std::launch::async, [&] { return render("original", video); });
    ASSERT_FALSE(wait_for_run_folders(work_dir_for(video) / ".temp_original", 1).empty());
    auto second = std::async(std::launch::async, [&] { return render("original", video); });
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a) << app_error_text(a.error());
    ASSERT_TRUE(b) << app_error_text(b.error());
    expect_whole(output("original"), kKeptSeconds);
    EXPECT_FALSE(fs::exists(work_dir_for(video) / ".temp_original"));
}

TEST_F(RenderConcurrency, RendersInSeveralProcessesAllComplete) {
    // An original-voice render, then a moment later another one and a synthesized-voice one.
    auto first = start_child("original");
    ASSERT_FALSE(wait_for_run_folders(work_dir_for(video) / ".temp_original", 1).empty());
    auto second = start_child("original");
    auto third = start_child("clone");
    EXPECT_TRUE(child_passed(first));
    EXPECT_TRUE(child_passed(second));
    EXPECT_TRUE(child_passed(third));
    expect_whole(output("original"), kKeptSeconds);
    expect_whole(output("clone"), planned_clone_seconds(video), false);
}

TEST_F(RenderConcurrency, AKilledRendersFolderIsClearedWhileAnotherRenderGoesOn) {
    // An ffmpeg that waits while the hold file exists, for the renders started with ZNTK_HOLD.
    const fs::path hold = test::scratch_dir() / "hold";
    test::write_file(hold, "");
    auto tool = test::write_fake_tool(test::scratch_dir() / "bin", "ffmpeg",
                                      "while [ -n \"$ZNTK_HOLD\" ] && [ -e \"$ZNTK_HOLD\" ]; do sleep 0.02; done\n"
                                      "exec " + test::system_ffmpeg() + " \"$@\"\n");
    test::configure_ffmpeg_path(tool.string());
    const fs::path root = work_dir_for(video) / ".temp_original";

    const std::vector<std::string> held = {"ZNTK_HOLD=" + hold.string(), "ZNTK_TEST_CHILD_FFMPEG=" + tool.string()};
    auto killed = start_child("original", held);
    const auto killed_folder = wait_for_run_folders(root, 1);
    ASSERT_EQ(killed_folder.size(), 1u);
    auto running = start_child("original", held);
    auto both = wait_for_run_folders(root, 2);
    ASSERT_EQ(both.size(), 2u);
    const fs::path running_folder = both[0] == killed_folder[0] ? both[1] : both[0];
    ::kill(killed.pid, SIGKILL);
    process::wait_child(killed.pid);

    // A render here clears the killed one's folder and leaves the running one's.
    auto out = render("original", video);
    ASSERT_TRUE(out) << app_error_text(out.error());
    EXPECT_FALSE(fs::exists(killed_folder[0]));
    EXPECT_TRUE(fs::exists(running_folder / ".lock"));

    fs::remove(hold);
    EXPECT_TRUE(child_passed(running));
    expect_whole(output("original"), kKeptSeconds);
    EXPECT_FALSE(fs::exists(root));
}
