/*
 * Exercises the child-process helpers on real processes: capturing stdout, stderr and exit status
 * with run_capture; reporting death by signal; and reporting a start failure as an error rather
 * than as a status. spawn with pipe options, read_all and wait_child are used together for a stdin
 * round trip. A forked helper program checks lifetimes: a plain child ends with the thread that
 * started it, while a resident child survives that thread but not its program.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "process/child.hpp"

using namespace zn::process;

TEST(Child, CapturesBothStreamsAndTheExitCode) {
    auto r = run_capture({"sh", "-c", "echo out; echo err >&2; exit 3"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "out\n");
    EXPECT_EQ(r->err, "err\n");
    EXPECT_EQ(r->status.code, 3);
}

// 300,000 bytes on each stream is far beyond the usual 64 KiB pipe buffer. The capture finishes
// only if both streams are drained while the child still runs.
TEST(Child, LargeOutputOnBothStreamsDoesNotDeadlock) {
    auto r = run_capture({"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out.size(), 300000u);
    EXPECT_EQ(r->err.size(), 300000u);
}

TEST(Child, ReportsSignalAndStartFailure) {
    // The shell kills itself with signal 9, so there is no exit code and the signal is reported
    // instead.
    auto r = run_capture({"sh", "-c", "kill -9 $$"});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->status.code);
    EXPECT_EQ(r->status.signal, 9);
    // A program that cannot start is an error carrying the system's message, not a status.
    auto missing = run_capture({"/nonexistent/prog"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "No such file or directory");
}

TEST(Child, StdinIsDevNullAndArgumentsAreNotInterpreted) {
    // With sh -c, the argument after the script becomes $0 and the next one becomes $1. The text
    // is printed exactly as given, which shows no shell expansion happened. cat adds nothing,
    // which shows stdin was empty.
    auto r = run_capture({"sh", "-c", "cat; printf '%s' \"$1\"", "sh", "$(echo hi); *"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "$(echo hi); *");
}

TEST(Child, PipedStdinRoundTrip) {
    auto c = spawn({"cat"}, SpawnOptions{.pipe_stdin = true, .pipe_stderr = false});
    ASSERT_TRUE(c);
    ASSERT_EQ(::write(c->in_fd, "hello\n", 6), 6);
    ::close(c->in_fd);
    EXPECT_EQ(read_all(c->out_fd), "hello\n");
    ::close(c->out_fd);
    EXPECT_TRUE(wait_child(c->pid).success());
}

namespace {

// kill with signal 0 only probes whether the process exists. In /proc/<pid>/stat the state letter
// follows the parenthesised command name, and Z marks a zombie.
bool ended(pid_t pid) {
    // Gone, or a zombie waiting for whoever adopted it.
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    return text.find(") Z") != std::string::npos;
}

}  // namespace

TEST(Child, ResidentChildOutlivesItsThreadButNotTheProgram) {
    int pids[2];
    ASSERT_EQ(::pipe(pids), 0);
    pid_t program = ::fork();
    ASSERT_GE(program, 0);
    // In the forked copy: spawn both children from a short-lived thread, wait up to 10 s for the
    // plain one to end, then report.
    if (program == 0) {
        // A small program of its own: start both kinds from a thread that ends.
        pid_t kept = -1, plain = -1;
        std::thread([&] {
            // Both sleeps are long enough that only the lifetime rules under test can end them
            // within the waits.
            kept = spawn({"sleep", "30"}, SpawnOptions{.pipe_stdout = false, .pipe_stderr = false, .resident = true})->pid;
            plain = spawn({"sleep", "30"}, SpawnOptions{.pipe_stdout = false, .pipe_stderr = false})->pid;
        }).join();
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended(plain) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The second slot doubles as a flag: -1 means the resident child was already gone, which
        // fails the check after the read.
        pid_t report[2] = {kept, ended(kept) ? -1 : plain};
        (void)!::write(pids[1], report, sizeof report);
        ::_exit(0);
    }
    ::close(pids[1]);
    pid_t report[2] = {-1, -1};
    ASSERT_EQ(::read(pids[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
    ::close(pids[0]);
    EXPECT_NE(report[1], -1) << "the resident child died with the thread that started it";
    // Reaping the program ends it for good. The resident child is then expected to end within 10
    // s, and counts as ended even as an unreaped zombie.
    wait_child(program);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended(report[0]) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ended(report[0])) << "the resident child outlived the program";
}
