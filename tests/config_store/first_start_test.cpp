// Two programs starting together on a missing configuration (a window and a
// headless run), one of them saving a change at once: the other's first start
// decides to write the defaults only under the file's lock, so the change is kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "config_store/config_json.hpp"
#include "config_store/folders.hpp"
#include "config_store/store.hpp"
#include "fs/file_lock.hpp"
#include "fs/state_file.hpp"
#include "process/child.hpp"
#include "support/scratch.hpp"
#include "support/self_child.hpp"

using namespace zn;

// Not a test of its own: the body of a child process started by the test below.
TEST(FirstStartChild, LoadsTheConfiguration) {
    const char* home = std::getenv("ZNTK_TEST_CHILD_HOME");
    if (!home) GTEST_SKIP() << "runs only as a child of the test below";
    ::setenv("HOME", home, 1);  // the parent's folders, not the fresh ones this process was given
    ASSERT_TRUE(load_app_config());
}

TEST(FirstStart, KeepsAChangeSavedWhileItWaitedForTheLock) {
    ASSERT_TRUE(ensure_dirs());
    const auto config = config_path().value();
    std::optional<fs::FileLock> saving(fs::FileLock::acquire(config).value());
    process::SpawnOptions opts;
    opts.pipe_stdout = false;
    opts.pipe_stderr = false;
    opts.inherit_stderr = true;
    opts.env = {"ZNTK_TEST_CHILD_HOME=" + test::home_dir().string()};
    auto child = process::spawn(test::this_program_running("FirstStartChild.LoadsTheConfiguration"), opts);
    ASSERT_TRUE(child) << app_error_text(child.error());

    // Until the child waits for the lock: a "->" line of /proc/locks with its pid and the lock file's inode.
    struct stat lock_file{};
    ASSERT_EQ(::stat(fs::lock_file_of(config).c_str(), &lock_file), 0);
    const std::string pid = fmt::format(" {} ", child->pid), inode = fmt::format(":{} ", lock_file.st_ino);
    auto waiting = [&] {
        std::istringstream locks(test::read_file("/proc/locks"));
        for (std::string line; std::getline(locks, line);)
            if (line.find("->") != std::string::npos && line.find(pid) != std::string::npos &&
                line.find(inode) != std::string::npos)
                return true;
        return false;
    };
    for (int i = 0; i < 3000 && !waiting() && !process::try_wait_child(child->pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(waiting()) << "the child never waited for the lock";

    // The other program's save, made under the lock as save_app_config makes it.
    AppConfig changed;
    changed.recent_files = {"/v/a.mp4"};
    ASSERT_TRUE(fs::write_replace(config, app_config_to_pretty_json(changed), 0600));
    saving.reset();
    EXPECT_TRUE(process::wait_child(child->pid).success());
    EXPECT_EQ(load_app_config().value().recent_files, changed.recent_files);
}
