#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "ffmpeg/discovery.hpp"
#include "ffmpeg/failure_text.hpp"
#include "ffmpeg/runner.hpp"
#include "process/child.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::ffmpeg;
namespace fs = std::filesystem;

namespace {

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Nothing on the search path and no tool folders: the tool can be found nowhere.
ToolSearch nowhere() {
    auto empty = zn::test::scratch_dir() / "empty-path";
    fs::create_directories(empty);
    ::setenv("PATH", empty.c_str(), 1);
    return ToolSearch{.tool_dirs = {}};
}

}  // namespace

TEST(FailureText, TailKeepsTheLastEightTextLinesUnchanged) {
    std::string err = "\n   \n\t\r\n";
    for (int i = 1; i <= 10; ++i) err += fmt::format("{}line {}\r\n", i % 2 ? "  " : "", i);
    err += "\u3000\n";  // ideographic space only: blank too
    EXPECT_EQ(diagnostic_tail(err),
              "  line 3 / line 4 /   line 5 / line 6 /   line 7 / line 8 /   line 9 / line 10");
    // The text after the last line feed is a line of its own; a lone "\r" stays.
    EXPECT_EQ(diagnostic_tail("a\nb\rc"), "a / b\rc");
    EXPECT_EQ(diagnostic_tail(""), "");
    // Invalid bytes become U+FFFD.
    EXPECT_EQ(diagnostic_tail("bad \xff byte\n"), "bad \uFFFD byte");
}

TEST(FailureText, TailIsCutAt1200BytesByCharacters) {
    EXPECT_EQ(diagnostic_tail(repeat("a", 1200)), repeat("a", 1200));
    EXPECT_EQ(diagnostic_tail(repeat("a", 1201)), repeat("a", 1200) + " \u2026");
    // 401 Chinese characters are 1,203 bytes: cut by characters, so all 401 stay below 1,200 of them.
    EXPECT_EQ(diagnostic_tail(repeat("错", 401)), repeat("错", 401) + " \u2026");
    EXPECT_EQ(diagnostic_tail(repeat("错", 1300)), repeat("错", 1200) + " \u2026");
}

TEST(FailureText, ErrorLinesWinOverTheEncodersClosingStatistics) {
    // As ffmpeg prints them with the level marks the runner asks for.
    const std::string statistics =
        "[libx264 @ 0x55e5] [info] frame I:1     Avg QP:20.00  size: 12345\n"
        "[libx264 @ 0x55e5] [info] i16 v,h,dc,p: 87% 11%  2%  0%\n"
        "[libx264 @ 0x55e5] [info] Weighted P-Frames: Y:0.0% UV:0.0%\n"
        "[aac @ 0x55e6] [info] Qavg: 132.696\n";
    struct Case {
        const char* name;
        std::string err;
        std::string text;
        bool disk_full;
    } const cases[] = {
        {"an error line followed by the statistics",
         "[info] frame=  303 fps=144 size=  256kB\r[error] av_interleaved_write_frame(): No space left on device\n"
         "    Last message repeated 3 times\n"
         "[mp4 @ 0x55a0] [error] Error writing trailer of /w/o.mp4: No space left on device\n" +
             statistics + "[info] Conversion failed!\n",
         "av_interleaved_write_frame(): No space left on device / "
         "[mp4 @ 0x55a0] Error writing trailer of /w/o.mp4: No space left on device",
         true},
        {"statistics only: their tail, without the marks", statistics,
         "[libx264 @ 0x55e5] frame I:1     Avg QP:20.00  size: 12345 / [libx264 @ 0x55e5] i16 v,h,dc,p: 87% 11%  2%  0% / "
         "[libx264 @ 0x55e5] Weighted P-Frames: Y:0.0% UV:0.0% / [aac @ 0x55e6] Qavg: 132.696",
         false},
        {"an empty output", "", "", false},
        {"a repeated error line once, a fatal one too", "[error] /in.mp4: Invalid data\n[error] /in.mp4: Invalid data\n[fatal] gone\n",
         "/in.mp4: Invalid data / gone", false},
        {"a warning is no error", "[warning] odd\n[info] done\n", "odd / done", false},
        {"lines a caller's own level left unmarked", "a\nb [error] c\n", "a / b [error] c", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diagnostic_tail(c.err), c.text) << c.name;
        EXPECT_EQ(reports_disk_full(c.err), c.disk_full) << c.name;
    }
}

TEST(FailureText, ArgumentListForm) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } const cases[] = {
        {{}, "[]"},
        {{"-y", "-i", "/视频/a b.mp4"}, R"(["-y", "-i", "/视频/a b.mp4"])"},
        {{"say \"hi\"", "C:\\x"}, R"(["say \"hi\"", "C:\\x"])"},
        {{"a\nb", "t\tb\r\x01", "\u200b"}, R"(["a\nb", "t\u{9}b\u{d}\u{1}", "\u{200b}"])"},
    };
    for (const auto& c : cases) EXPECT_EQ(argv_text(c.args), c.expected);
}

TEST(Runner, NonZeroExitAndSignalTexts) {
    auto dir = zn::test::scratch_dir() / "fake";
    auto fake = zn::test::write_fake_tool(dir, "ffmpeg",
                                          "echo 'out is dropped'\n"
                                          "printf 'Input #0\\n\\n  \\n' >&2\n"
                                          "for i in 1 2 3 4 5 6 7 8 9 10; do echo \"  err $i\" >&2; done\n"
                                          "exit 3");
    zn::test::configure_ffmpeg_path(fake.string());
    auto r = run_ffmpeg({"-y", "-i", "/in/it's \"x\".mp4", "out.mp4"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppError::Kind::Ffmpeg);
    EXPECT_EQ(app_error_text(r.error()),
              "ffmpeg: ffmpeg 退出码 3:   err 3 /   err 4 /   err 5 /   err 6 /   err 7 /   err 8 /   err 9 /   err 10"
              R"( | argv=["-y", "-i", "/in/it's \"x\".mp4", "out.mp4"])");

    auto killed = zn::test::write_fake_tool(dir, "ffmpeg-killed", "echo dying >&2\nkill -9 $$");
    zn::test::configure_ffmpeg_path(killed.string());
    auto s = run_ffmpeg({"-version"});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), R"(ffmpeg 退出码 signal: dying | argv=["-version"])");

    // A capturing caller gets the finished run, whatever its exit, and judges it itself.
    zn::test::configure_ffmpeg_path(fake.string());
    auto c = capture_ffmpeg({"-y"});
    ASSERT_TRUE(c) << c.error().text();
    EXPECT_EQ(c->status.code, 3);
    EXPECT_EQ(c->out, "out is dropped\n");
    EXPECT_NE(c->err.find("  err 10"), std::string::npos);
}

TEST(Runner, AFailedRunShowsFfmpegsOwnErrorAndAFullDiskItsFolder) {
    // A missing input: ffmpeg's own line names it; the banner and stream notes stay out.
    auto missing = run_ffmpeg({"-y", "-i", "/nowhere/missing.mp4", (zn::test::scratch_dir() / "o.mp4").string()});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text().substr(0, missing.error().text().find(" | argv=")),
              "ffmpeg 退出码 1: /nowhere/missing.mp4: No such file or directory");

    // /dev/full answers every write with "No space left on device"; a short
    // output fails only when closed, which ffmpeg reports and yet ends with 0.
    for (const char* seconds : {"10", "0.2"}) {
        auto full = run_ffmpeg({"-y", "-f", "lavfi", "-i", std::string("sine=d=") + seconds, "-f", "wav", "/dev/full"});
        ASSERT_FALSE(full) << seconds;
        EXPECT_EQ(full.error().kind(), AppError::Kind::Io);
        EXPECT_TRUE(full.error().text().starts_with("磁盘空间不足：/dev 所在的磁盘只剩 ")) << full.error().text();
        EXPECT_NE(full.error().text().find("/dev/full: No space left on device）"), std::string::npos)
            << full.error().text();
    }
}

TEST(Runner, SuccessAnswersStandardOutput) {
    auto fake = zn::test::write_fake_tool(zn::test::scratch_dir() / "fake", "ffmpeg",
                                          "printf '%s|' \"$@\"; echo noise >&2");
    zn::test::configure_ffmpeg_path(fake.string());
    auto out = exec_tool("ffmpeg", {"a b", "$HOME", ";"});
    ASSERT_TRUE(out) << out.error().text();
    // Ahead of the caller's own: the level marks its failure text is read by.
    EXPECT_EQ(*out, "-loglevel|+level|a b|$HOME|;|");
    EXPECT_TRUE(run_ffmpeg({"x"}));
}

TEST(Runner, StartFailureTexts) {
    // Found nowhere: the bare name is started and its failure names it as the path.
    auto search = nowhere();
    auto r = run_ffmpeg({"-version"}, search);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "ffmpeg 启动失败: No such file or directory（路径 ffmpeg）");
    // A capturing caller words its start failure without the path.
    auto c = capture_ffmpeg({"-version"}, search);
    ASSERT_FALSE(c);
    EXPECT_EQ(app_error_text(c.error()), "ffmpeg: ffmpeg 启动失败: No such file or directory");
    auto p = exec_tool("ffprobe", {"-version"}, search);
    ASSERT_FALSE(p);
    EXPECT_EQ(app_error_text(p.error()), "ffmpeg: ffprobe 启动失败: No such file or directory（路径 ffprobe）");

    // A configured file that cannot be executed is found, and fails to start.
    auto plain = zn::test::scratch_dir() / "cfg" / "ffmpeg";
    zn::test::write_file(plain, "not a program");
    zn::test::configure_ffmpeg_path(plain.string());
    auto q = run_ffmpeg({}, search);
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error().text(), "ffmpeg 启动失败: Permission denied（路径 " + plain.string() + "）");
}

TEST(Discovery, ConfiguredPathThenDataFolderThenSearchPath) {
    auto search = nowhere();
    EXPECT_EQ(locate_ffmpeg(search), std::nullopt);
    EXPECT_EQ(resolve_tool("ffmpeg", search), "ffmpeg");
    EXPECT_EQ(resolve_tool("sox", search), "sox");

    // On the search path (through /usr/bin/which).
    auto on_path = zn::test::write_fake_tool(zn::test::scratch_dir() / "empty-path", "ffmpeg", "exit 0");
    EXPECT_EQ(locate_ffmpeg(search), on_path.string());

    // The data folder's copy comes before the search path.
    auto bin = zn::test::home_dir() / ".local/share/Zentrik/bin";
    auto downloaded = zn::test::write_fake_tool(bin, "ffmpeg", "exit 0");
    EXPECT_EQ(locate_ffmpeg(search), downloaded.string());

    // A configured folder or missing file is skipped; an existing file wins.
    zn::test::configure_ffmpeg_path(bin.string());
    EXPECT_EQ(locate_ffmpeg(search), downloaded.string());
    zn::test::configure_ffmpeg_path((bin / "missing").string());
    EXPECT_EQ(locate_ffmpeg(search), downloaded.string());
    auto configured = zn::test::write_fake_tool(zn::test::scratch_dir() / "cfg", "my-ffmpeg", "exit 0");
    zn::test::configure_ffmpeg_path(configured.string());
    EXPECT_EQ(locate_ffmpeg(search), configured.string());
    EXPECT_EQ(resolve_tool("ffmpeg", search), configured.string());
}

TEST(Discovery, FfprobeBesideTheConfiguredFfmpegAndInToolFolders) {
    auto search = nowhere();
    EXPECT_EQ(locate_ffprobe(search), std::nullopt);
    // A tool folder holds one.
    auto tools = zn::test::scratch_dir() / "tools";
    auto in_dir = zn::test::write_fake_tool(tools, "ffprobe", "exit 0");
    search.tool_dirs = {zn::test::scratch_dir() / "nope", tools};
    EXPECT_EQ(locate_ffprobe(search), in_dir.string());
    EXPECT_EQ(find_in_tool_dirs("ffprobe", search), in_dir.string());
    EXPECT_EQ(find_in_tool_dirs("ffmpeg", search), std::nullopt);
    // The configured ffmpeg need not exist for ffprobe beside it to be found.
    auto cfg = zn::test::scratch_dir() / "cfg";
    auto beside = zn::test::write_fake_tool(cfg, "ffprobe", "exit 0");
    zn::test::configure_ffmpeg_path((cfg / "ffmpeg").string());
    EXPECT_EQ(locate_ffprobe(search), beside.string());
    EXPECT_EQ(resolve_tool("ffprobe", search), beside.string());
    // A configured path ending in a separator: its last component is the folder itself.
    zn::test::configure_ffmpeg_path((cfg / "sub" / "").string());
    EXPECT_EQ(locate_ffprobe(search), beside.string());
}

TEST(Discovery, WhichProgram) {
    auto dir = zn::test::scratch_dir() / "bin with blank";
    auto tool = zn::test::write_fake_tool(dir, "zntk-tool", "exit 0");
    ::setenv("PATH", dir.c_str(), 1);
    EXPECT_EQ(which_program("zntk-tool"), tool.string());
    EXPECT_EQ(which_program("zntk-absent"), std::nullopt);
    // The default folders include /usr/bin, where the system's ffmpeg lives.
    EXPECT_EQ(find_in_tool_dirs("ffmpeg"), std::optional<std::string>("/usr/bin/ffmpeg"));
}

// The search answers what the system's "which" prints, without starting it.
TEST(Discovery, WhichProgramAnswersAsWhich) {
    const fs::path root = zn::test::scratch_dir();
    const auto tool = zn::test::write_fake_tool(root / "bin", "zntk-tool", "exit 0");
    zn::test::write_fake_tool(root / "here", "zntk-tool", "exit 0");
    zn::test::write_file(root / "plain" / "zntk-tool", "not runnable");
    fs::create_directories(root / "folder" / "zntk-tool");
    fs::current_path(root / "here");
    const std::string bin = (root / "bin").string(), plain = (root / "plain").string(),
                      folder = (root / "folder").string();
    struct Case {
        std::string path;
        std::string program;
    } const cases[] = {
        {plain + ":" + folder + ":" + bin, "zntk-tool"},  // not executable, a folder: skipped
        {":" + bin, "zntk-tool"},                         // an empty entry is the working folder
        {bin + "::" + plain, "zntk-tool"},
        {plain + ":", "zntk-tool"},                       // so is a trailing one
        {"", "zntk-tool"},                                // an empty search path finds nothing
        {bin, "zntk-absent"},
        {plain, tool.string()},                           // a path is taken as it is
        {bin, (root / "plain" / "zntk-tool").string()},
    };
    for (const auto& c : cases) {
        ::setenv("PATH", c.path.c_str(), 1);
        auto which = process::run_capture({"/usr/bin/which", c.program});
        ASSERT_TRUE(which);
        const std::string printed = which->out.substr(0, which->out.find('\n'));
        EXPECT_EQ(which_program(c.program), printed.empty() ? std::nullopt : std::optional(printed))
            << c.path << " " << c.program;
    }
}

TEST(Discovery, ToolFoldersFromTheEnvironment) {
    auto dir = zn::test::scratch_dir() / "tools";
    auto tool = zn::test::write_fake_tool(dir, "ffmpeg", "exit 0");
    ::setenv("ZNTK_TOOL_DIRS", (":" + dir.string() + ":/nowhere").c_str(), 1);
    EXPECT_EQ(default_tool_dirs(), (std::vector<fs::path>{dir, "/nowhere"}));
    EXPECT_EQ(find_in_tool_dirs("ffmpeg"), tool.string());
    ::setenv("ZNTK_TOOL_DIRS", "", 1);
    EXPECT_TRUE(default_tool_dirs().empty());
    ::unsetenv("ZNTK_TOOL_DIRS");
    EXPECT_EQ(default_tool_dirs().size(), 4u);
}
