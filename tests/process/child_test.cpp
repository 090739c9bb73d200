#include <gtest/gtest.h>
#include <unistd.h>

#include "process/child.hpp"

using namespace zn::process;

TEST(Child, CapturesBothStreamsAndTheExitCode) {
    auto r = run_capture({"sh", "-c", "echo out; echo err >&2; exit 3"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "out\n");
    EXPECT_EQ(r->err, "err\n");
    EXPECT_EQ(r->status.code, 3);
}

TEST(Child, LargeOutputOnBothStreamsDoesNotDeadlock) {
    auto r = run_capture({"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out.size(), 300000u);
    EXPECT_EQ(r->err.size(), 300000u);
}

TEST(Child, ReportsSignalAndStartFailure) {
    auto r = run_capture({"sh", "-c", "kill -9 $$"});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->status.code);
    EXPECT_EQ(r->status.signal, 9);
    auto missing = run_capture({"/nonexistent/prog"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "No such file or directory");
}

TEST(Child, StdinIsDevNullAndArgumentsAreNotInterpreted) {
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
