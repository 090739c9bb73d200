/*
 * Stamps a file with one stat call, which follows symbolic links; a file that cannot be stat'ed
 * gives none.
 */
#include "fs/file_stamp.hpp"

#include <sys/stat.h>

namespace zn::fs {

std::optional<FileStamp> file_stamp(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    // The modification time becomes whole nanoseconds: 2 s and 5 ns give 2000000005.
    return FileStamp{p.native(), st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

}  // namespace zn::fs
