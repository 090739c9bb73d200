#include "pipeline/work/md5_memo.hpp"

#include "fs/stamped_memo.hpp"
#include "pipeline/work/work_folder.hpp"

namespace zn::pipeline {

std::optional<std::string> remembered_file_md5(const std::filesystem::path& p) {
    static auto* memo = new zn::fs::StampedMemo<std::string>;  // never destroyed: a detached session may still ask at exit
    return memo->get(p, [](const std::filesystem::path& file) { return file_md5(file); });
}

}  // namespace zn::pipeline
