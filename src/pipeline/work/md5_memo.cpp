#include "pipeline/work/md5_memo.hpp"

#include <map>
#include <mutex>

#include "fs/file_stamp.hpp"
#include "pipeline/work/work_folder.hpp"

namespace zn::pipeline {

namespace {

struct Memo {
    std::mutex mu;
    std::map<zn::fs::FileStamp, std::string> digests;
};

Memo& memo() {
    static auto* m = new Memo;  // never destroyed: a detached session may still ask at exit
    return *m;
}

}  // namespace

std::optional<std::string> remembered_file_md5(const std::filesystem::path& p) {
    auto before = zn::fs::file_stamp(p);
    if (!before) return std::nullopt;
    {
        std::lock_guard lock(memo().mu);
        if (auto it = memo().digests.find(*before); it != memo().digests.end()) return it->second;
    }
    auto digest = file_md5(p);
    if (!digest) return std::nullopt;
    // Only a file that stayed as it was while it was read is remembered.
    if (auto after = zn::fs::file_stamp(p); after == before) {
        std::lock_guard lock(memo().mu);
        memo().digests[*before] = *digest;
    }
    return digest;
}

}  // namespace zn::pipeline
