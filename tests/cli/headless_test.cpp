// The built program run headless, end to end: phase 1 with the fake recognition
// engine and a stand-in chat model, then the original-voice render.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "cli/headless_fixture.hpp"
#include "fakes/http_server.hpp"
#include "pipeline/clone_fixture.hpp"
#include "process/child.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"
#include "support/srt_cues.hpp"

using namespace zn;
using test::Headless;
namespace fs = std::filesystem;

namespace {

// After stripping trailing newlines the substring starts past the last '\n'. For a single line,
// rfind returns npos and npos + 1 wraps to 0, giving the whole text.
std::string last_line(const std::string& s) {
    auto t = s;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t.substr(t.rfind('\n') + 1);
}

// End of the last cue of an SRT text, in seconds.
double last_cue_end(const std::string& srt) {
    const auto cues = test::srt_cues(srt);
    // An SRT with no cues counts as ending at 0.
    return cues.empty() ? 0.0 : cues.back().second;
}

}  // namespace

TEST_F(Headless, RendersIntoTheOutputFolderAndReusesPiecesTheSecondTime) {
    auto video = test::scratch_dir() / "src" / "fx.mp4";
    test::make_speech_video(video, {"Hello there.", "This is a short test."});
    auto out_dir = test::scratch_dir() / "out";

    auto r = run({"--video", video.string(), "-m", "original", "-w", "small", "-o", out_dir.string(), "--ds-key", "k"});
    ASSERT_TRUE(r.status.success()) << r.out << r.err;
    // With -o the video goes into the output folder as "<stem>_原声.mp4". The SRT is checked beside
    // the source video instead.
    auto output = out_dir / "fx_原声.mp4";
    EXPECT_EQ(last_line(r.out), "✅ 完成：" + output.string()) << r.out;
    EXPECT_NE(r.out.find("▶ 命令行出片：" + video.string()), std::string::npos);
    EXPECT_NE(r.out.find("  模式=原声 来源=Edge-TTS 音色=(无) whisper=small 间隙阈值=1s 烧字幕=true"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Phase1 完成："), std::string::npos);
    EXPECT_NE(r.out.find("] cut      处理 "), std::string::npos);

    ASSERT_TRUE(fs::exists(output));
    EXPECT_FALSE(fs::exists(video.parent_path() / "fx_原声.mp4"));
    auto srt = test::read_file(video.parent_path() / "fx_原声.srt");
    ASSERT_FALSE(srt.empty());
    auto facts = test::probe_media(output);
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    // The last row is a sentence, so the output ends where its cue ends.
    EXPECT_NEAR(facts.duration, last_cue_end(srt), 0.15) << srt;
    // Sound and picture of the output last equally long (within a frame).
    EXPECT_NEAR(facts.first("video")->duration, facts.first("audio")->duration, 0.05);

    // The second run uses the short -v spelling and debug logging, so its log shows whether ffmpeg
    // or ffprobe was started.
    auto again = run({"-v", video.string(), "-m", "original", "-w", "small", "-o", out_dir.string(), "--ds-key", "k"},
                     {"ZNTK_LOG=debug"});
    ASSERT_TRUE(again.status.success()) << again.out << again.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(again.out, m, std::regex("共 (\\d+) 段，(\\d+) 段命中缓存"))) << again.out;
    // Every segment counted must be a cache hit, so both captured numbers match.
    EXPECT_EQ(m[1], m[2]);
    // With every piece cached the source's facts are read in-process: no ffmpeg or ffprobe is started.
    EXPECT_EQ(again.out.find("exec ffmpeg/ffprobe"), std::string::npos) << again.out;
}

TEST_F(Headless, HelpFailuresAndTheMissingWindow) {
    // -h wins over --video: help is printed and the exit code is 0.
    auto help = run({"--video", "/x.mp4", "-h"});
    EXPECT_EQ(help.status.code, 0);
    EXPECT_NE(help.out.find("Zentrik — 命令行模式\n\n入口："), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("示例："), std::string::npos);

    auto missing = run({"--video", "/no/such.mp4"});
    EXPECT_EQ(missing.status.code, 1);
    // The whole stderr is compared, so the error line must be the only output there.
    EXPECT_EQ(missing.err, "❌ 失败：not found: 视频不存在: /no/such.mp4\n");

    auto bad = run({"--video", ""});
    EXPECT_EQ(bad.status.code, 1);

    // A trailing "--video" is no headless run: the windowed application starts, and without a display it cannot.
    auto windowed = run({"--video"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "GDK_BACKEND="});
    EXPECT_EQ(windowed.status.code, 1);
    EXPECT_TRUE(windowed.err.starts_with("error while running Zentrik: ")) << windowed.err;

    // Per-user folders that cannot be made: reported, and start-up goes on (console logging only).
    auto blocked = run({"-h"}, {"HOME=/dev/null/nowhere"});
    EXPECT_EQ(blocked.status.code, 0);
    EXPECT_TRUE(blocked.err.starts_with("ensure_dirs failed: io: ")) << blocked.err;
    EXPECT_NE(blocked.out.find("Zentrik 启动"), std::string::npos);

    // Start line and log file.
    auto logs = test::home_dir() / ".local/state/Zentrik/logs";
    ASSERT_TRUE(fs::exists(logs));
    std::string text;
    for (const auto& e : fs::directory_iterator(logs)) text += test::read_file(e.path());
    EXPECT_NE(text.find("Zentrik 启动 build_id="), std::string::npos);
}

// Inputs and modes the command line cannot render fail before phase 1 spends
// recognition and chat-model calls, and before anything is written beside the video.
TEST_F(Headless, RefusalsComeBeforePhaseOneAndWriteNothing) {
    auto dir = test::scratch_dir() / "in";
    auto video = test::make_speech_video(dir / "rec.mp4", {"Hello there."});
    test::write_file(dir / "notes.txt", "not a video");
    // A directory with a video extension must be refused just like a text file.
    fs::create_directories(dir / "folder.mp4");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } const cases[] = {
        {{"-v", (dir / "folder.mp4").string()}, "invalid: 不是视频文件: " + (dir / "folder.mp4").string()},
        {{"-v", (dir / "notes.txt").string()}, "invalid: 不是视频文件: " + (dir / "notes.txt").string()},
        {{"-v", video.string(), "-m", "Recording"}, "invalid: 命令行模式暂不支持复录(recording)，请用图形界面"},
        {{"-v", video.string(), "-m", "clone", "--voice", ""}, "tts: AI声模式需要 --voice 或在「TTS设置」选定音色"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.end(), {"-w", "small", "--ds-key", "k"});
        auto r = run(args);
        EXPECT_EQ(r.status.code, 1) << c.error;
        EXPECT_EQ(r.out.find("Phase1"), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.ends_with("❌ 失败：" + c.error + "\n")) << r.err << "\nexpected: " << c.error;
    }
    // A configured voice source that does not synthesize.
    test::write_file(test::home_dir() / ".local/share/Zentrik/app-config.json", R"({"voices":{"source":"recording"}})");
    auto r = run({"-v", video.string(), "-m", "clone", "--voice", "v1", "-w", "small", "--ds-key", "k"});
    EXPECT_TRUE(r.err.ends_with("❌ 失败：tts: recording 模式不经 TTS 合成\n")) << r.err;
    // No chat request across all the refusals shows that each one stops before phase 1.
    EXPECT_TRUE(chat.requests().empty());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the three prepared entries remain, so no refused run wrote anything beside the video.
    EXPECT_EQ(left, (std::vector<std::string>{"folder.mp4", "notes.txt", "rec.mp4"}));
}

TEST(Startup, ConsoleLogLinesAreColouredUnlessNoColorIsSet) {
    auto run_help = [](const std::string& no_color) {
        process::SpawnOptions opts;
        opts.env = {"NO_COLOR=" + no_color};
        // run_capture reads output through a pipe, so the colour check below covers output that is
        // not a terminal.
        auto r = process::run_capture({std::string(ZNTK_BINARY_DIR) + "/zentrik", "-h"}, opts);
        if (!r) throw std::runtime_error(app_error_text(r.error()));
        return r->out;
    };
    // Coloured even into a pipe; an empty NO_COLOR counts as unset.
    EXPECT_NE(run_help("").find("\x1b["), std::string::npos);
    EXPECT_EQ(run_help("1").find("\x1b["), std::string::npos);
}

TEST_F(Headless, KeysGivenOnTheCommandLineAreUsedButNeverLogged) {
    auto video = test::scratch_dir() / "keys.mp4";
    test::make_speech_video(video, {"Hello there."});
    const std::string ds = "sk-ds-7f3a9c", mm = "mm-key-51d0e2";
    auto r = run({"--video", video.string(), "-m", "original", "-w", "small", "--ds-key", ds, "--mm-key", mm},
                 {"ZNTK_LOG=trace"});
    EXPECT_EQ(r.status.code, 0) << r.err;
    ASSERT_GT(chat.request_count(), 0u);
    // The --ds-key value reaches the chat endpoint as a bearer token, proving the key is used
    // while it stays out of the logs.
    EXPECT_EQ(chat.requests()[0].header("Authorization"), "Bearer " + ds);

    // At trace level the keys are searched in stdout, stderr and every log file together.
    std::string logged = r.out + r.err;
    for (const auto& e : fs::directory_iterator(test::home_dir() / ".local/state/Zentrik/logs"))
        logged += test::read_file(e.path());
    EXPECT_NE(logged.find("Phase1 完成"), std::string::npos);
    EXPECT_EQ(logged.find(ds), std::string::npos);
    EXPECT_EQ(logged.find(mm), std::string::npos);
}

// The synthesized voice from the user-given endpoint (MiniMax protocol), with
// the voice, model and speed given on the command line.
TEST_F(Headless, RendersWithASynthesizedVoice) {
    auto video = test::scratch_dir() / "src" / "fx.mp4";
    test::make_speech_video(video, {"Hello there.", "This is a short test."});
    // The static storage lets the captureless lambda below return this audio for every synthesis
    // request.
    static const std::string speech = test::read_file(test::make_tone(test::scratch_dir() / "f" / "s.mp3", 0.7, 440, 24000));
    test::FakeVoice voice([](const std::string&) { return speech; });
    // The configured voice source points at the fake voice server's base URL, so synthesis
    // requests go to it.
    test::write_file(test::home_dir() / ".local/share/Zentrik/app-config.json",
                     nlohmann::json{{"voices", {{"source", "custom_api"}}}, {"custom_api_base", *voice.config().custom_api_base}}
                         .dump());

    auto r = run({"--video", video.string(), "-m", "clone", "--voice", "X", "--tts-model", "speech-test", "--tts-speed",
                  "1.25", "-w", "small", "--ds-key", "k"});
    ASSERT_TRUE(r.status.success()) << r.out << r.err;
    auto dir = video.parent_path();
    // Without -o the output lands beside the source video, named "<stem>_AI声.mp4".
    EXPECT_EQ(last_line(r.out), "✅ 完成：" + (dir / "fx_AI声.mp4").string()) << r.out;
    EXPECT_NE(r.out.find("  模式=AI声 来源=自定义API 音色=X "), std::string::npos) << r.out;
    // Beside the video the render leaves the video, its subtitles, an mp3 and the clone timing
    // file in the "<stem>_缓存" work folder.
    for (const char* name : {"fx_AI声.mp4", "fx_AI声.srt", "fx.mp3", "fx_缓存/字幕/new_times_clone.json"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    auto registry = test::read_file(test::home_dir() / ".local/share/Zentrik/processed_videos.json");
    EXPECT_NE(registry.find("\"result_name\": \"fx_AI声.mp4\""), std::string::npos) << registry;

    ASSERT_GT(voice.requests(), 0u);
    auto body = nlohmann::json::parse(voice.last_request().body);
    EXPECT_EQ(body["model"], "speech-test");
    EXPECT_EQ(body["voice_setting"]["voice_id"], "X");
    // The command-line model, voice and speed must appear in the synthesis request body unchanged.
    EXPECT_EQ(body["voice_setting"]["speed"], 1.25);
    auto facts = test::probe_media(dir / "fx_AI声.mp4");
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    EXPECT_NEAR(facts.first("video")->duration, facts.first("audio")->duration, 0.05);
}
