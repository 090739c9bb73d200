#pragma once
// A disk of a chosen size for the tests of running out of space: a tmpfs
// mounted in this test process's own mount namespace (gone with the process).
#include <cstdint>
#include <filesystem>

namespace zn::test {

// Mounts a tmpfs of `bytes` over `at` (or, `again`, resizes the one there).
// False where this process may not mount (not root), or ZNTK_TEST_NO_MOUNT is set.
bool mount_small_disk(const std::filesystem::path& at, std::uint64_t bytes, bool again = false);

// Fills the disk holding `folder` with the file "<folder>/filler" until only
// `pages` pages are left, so the next writes there run out of space whatever
// they are. Remove the file to give the room back.
void fill_disk(const std::filesystem::path& folder, int pages = 2);

}  // namespace zn::test
