#include "pipeline/phase1/md5_memo.hpp"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <tuple>

#include "pipeline/phase1/work_folder.hpp"

namespace zn::pipeline {

namespace {

// What must not have changed for a remembered digest to stand.
struct FileStamp {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    auto tie() const { return std::tie(path, dev, ino, size, mtime_ns); }
    bool operator<(const FileStamp& o) const { return tie() < o.tie(); }
};

std::optional<FileStamp> stamp_of(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{p.native(), st.st_dev, st.st_ino, st.st_size,
                     static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

struct Memo {
    std::mutex mu;
    std::map<FileStamp, std::string> digests;
};

Memo& memo() {
    static auto* m = new Memo;  // never destroyed: a detached session may still ask at exit
    return *m;
}

}  // namespace

std::optional<std::string> remembered_file_md5(const std::filesystem::path& p) {
    auto before = stamp_of(p);
    if (!before) return std::nullopt;
    {
        std::lock_guard lock(memo().mu);
        if (auto it = memo().digests.find(*before); it != memo().digests.end()) return it->second;
    }
    auto digest = file_md5(p);
    if (!digest) return std::nullopt;
    // Only a file that stayed as it was while it was read is remembered.
    if (auto after = stamp_of(p); after && !(*after < *before) && !(*before < *after)) {
        std::lock_guard lock(memo().mu);
        memo().digests[*before] = *digest;
    }
    return digest;
}

}  // namespace zn::pipeline
