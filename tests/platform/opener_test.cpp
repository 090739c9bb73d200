// The desktop opener: what it asks gdbus and xdg-open to do (fake programs on
// PATH that write down their arguments), and the URIs it builds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/opener.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn;
namespace fs = std::filesystem;

TEST(FileUri, EveryByteButUnreservedOnesAndSlashesIsEncoded) {
    EXPECT_EQ(platform::file_uri("/tmp/a b/x-1_2.~.mp4"), "file:///tmp/a%20b/x-1_2.~.mp4");
    EXPECT_EQ(platform::file_uri("/v/'q'[1],\"%\\;$.mp4"), "file:///v/%27q%27%5B1%5D%2C%22%25%5C%3B%24.mp4");
    EXPECT_EQ(platform::file_uri("/视频"), "file:///%E8%A7%86%E9%A2%91");
    EXPECT_EQ(platform::file_uri("-x.mp4"), "file://" + fs::current_path().string() + "/-x.mp4");
}

// The gdbus plan carries the URI as a quoted list literal in its second-to-last argument and ends
// with an empty argument. The URI's quote is already encoded as %27, so it cannot close the list.
TEST(OpenerPlans, OneUriPerArgument) {
    EXPECT_EQ(platform::open_argv("file:///a"), (std::vector<std::string>{"xdg-open", "file:///a"}));
    auto show = platform::show_items_argv("file:///a%27b");
    EXPECT_EQ(show.front(), "gdbus");
    EXPECT_EQ(show[show.size() - 2], "['file:///a%27b']");
    EXPECT_EQ(show.back(), "");
    EXPECT_NE(std::find(show.begin(), show.end(), "org.freedesktop.FileManager1.ShowItems"), show.end());

    auto dir = test::scratch_dir() / "d";
    fs::create_directories(dir);
    // An existing folder is opened as itself. A path inside it, even one never created, gives its
    // parent.
    EXPECT_EQ(platform::folder_to_open(dir), dir);
    EXPECT_EQ(platform::folder_to_open(dir / "file.mp4"), dir);
}

namespace {

// PATH is replaced by a folder of fake tools, so the opener can reach only them. Each test starts
// with an xdg-open that succeeds.
struct SystemOpener : ::testing::Test {
    fs::path bin = test::scratch_dir() / "bin";
    fs::path log = test::scratch_dir() / "opened.log";

    void SetUp() override {
        ::setenv("PATH", bin.c_str(), 1);
        fake("xdg-open", 0);
    }

    // A program that writes its name and arguments, one per line, then exits with
    // `code`. The lines go out in one write, so a reader never sees half of them.
    void fake(const std::string& name, int code) {
        // The script gathers all of its lines in r first and appends them with one printf, so two
        // runs cannot interleave inside one run's lines.
        test::write_fake_tool(bin, name,
                              "r=$(printf '%s\\n' \"${0##*/}\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done)\n"
                              "printf '%s\\n' \"$r\" >> '" +
                                  log.string() + "'\nexit " + std::to_string(code));
    }

    // How the fake programs write a run down.
    static std::string logged(const std::vector<std::string>& argv) {
        // Mirrors the script's format: the name, then each argument in brackets on its own line.
        // This lets expected logs be built straight from the argv plans.
        std::string out = argv[0] + "\n";
        for (std::size_t i = 1; i < argv.size(); ++i) out += "[" + argv[i] + "]\n";
        return out;
    }

    // The log once it holds `needle` (the opener does not wait for xdg-open).
    std::string log_with(const std::string& needle) {
        // Polls every 10 ms for up to 10 seconds and returns whatever the log held last. A run
        // that never shows up then fails as a text mismatch instead of hanging the test.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (std::chrono::steady_clock::now() < until) {
            text = test::read_file(log);
            if (text.find(needle) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }
};

}  // namespace

TEST_F(SystemOpener, RevealAsksTheFileManager) {
    fake("gdbus", 0);
    auto file = test::scratch_dir() / "a b.mp4";
    test::write_file(file, "x");
    // The log is read at once with no polling, so the test relies on reveal having finished the
    // gdbus run before it returns.
    platform::system_opener().reveal(file);
    EXPECT_EQ(test::read_file(log),
              "gdbus\n[call]\n[--session]\n[--dest]\n[org.freedesktop.FileManager1]\n[--object-path]\n"
              "[/org/freedesktop/FileManager1]\n[--method]\n[org.freedesktop.FileManager1.ShowItems]\n[['" +
                  platform::file_uri(file) + "']]\n[]\n");
}

TEST_F(SystemOpener, RevealFallsBackToOpeningTheFolder) {
    auto file = test::scratch_dir() / "sub" / "v.mp4";
    test::write_file(file, "x");
    // A gdbus that exits with 1 counts as a failure, so reveal falls back to opening the file's
    // parent folder with xdg-open. Both runs appear in the log, gdbus first.
    fake("gdbus", 1);
    platform::system_opener().reveal(file);
    EXPECT_EQ(log_with("xdg-open"), logged(platform::show_items_argv(platform::file_uri(file))) +
                                        logged(platform::open_argv(platform::file_uri(file.parent_path()))));

    fs::remove(log);
    // With no gdbus at all, revealing a folder opens that folder itself.
    fs::remove(bin / "gdbus");  // no file-manager interface at all
    platform::system_opener().reveal(file.parent_path());
    EXPECT_EQ(log_with("xdg-open"), "xdg-open\n[" + platform::file_uri(file.parent_path()) + "]\n");
}

TEST_F(SystemOpener, FilesGoOutAsUrisAndAddressesUnchanged) {
    ASSERT_TRUE(platform::system_opener().open_file("-dash name.mp4"));
    EXPECT_EQ(log_with("xdg-open"), "xdg-open\n[file://" + fs::current_path().string() + "/-dash%20name.mp4]\n");
    fs::remove(log);
    ASSERT_TRUE(platform::system_opener().open_url("https://example.com/a?b=1&c"));
    EXPECT_EQ(log_with("xdg-open"), "xdg-open\n[https://example.com/a?b=1&c]\n");
}

// Only a failure to start xdg-open is an error, and it carries the system's message. A nonzero
// exit from the opener still counts as success.
TEST_F(SystemOpener, AMissingOpenerIsTheOnlyFailure) {
    fs::remove(bin / "xdg-open");
    auto r = platform::system_opener().open_url("https://example.com");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "No such file or directory");
    fake("xdg-open", 3);
    EXPECT_TRUE(platform::system_opener().open_file("/x")) << "the exit status is not looked at";
}
