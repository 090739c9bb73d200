#pragma once
// The argument vector that runs this test program again with only `test`:
// the body of a child process a test starts, in a process of its own (its own
// locks, an environment of its own).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zn::test {

inline std::vector<std::string> this_program_running(std::string_view test) {
    return {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + std::string(test)};
}

}  // namespace zn::test
