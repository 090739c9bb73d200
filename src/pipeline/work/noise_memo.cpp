/*
 * Answers whether a source is noisy, from a memo named by the source's MD5 in its work folder when
 * the memo holds a known answer. Otherwise the noise check runs and its result is stored. Without
 * a digest the check runs every time and nothing is stored.
 */
#include "pipeline/work/noise_memo.hpp"

#include "ffmpeg/noise.hpp"
#include "fs/state_file.hpp"
#include "pipeline/work/md5_memo.hpp"
#include "pipeline/work/work_folder.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

std::string noise_memo_name(const std::string& video_md5) { return "noise_" + video_md5 + ".txt"; }

std::optional<bool> read_noise_memo(const fs::path& work_dir, const std::string& video_md5) {
    auto text = zn::fs::read_bytes(work_dir / noise_memo_name(video_md5));
    if (!text) return std::nullopt;
    if (*text == "noisy") return true;
    if (*text == "clean") return false;
    // Any other content counts as no memo, so the check runs again and its answer replaces the
    // file.
    return std::nullopt;
}

Result<bool> remembered_noise_floor(const fs::path& video) {
    const auto md5 = remembered_file_md5(video);
    const fs::path work = work_dir_for(video);
    if (md5)
        if (auto known = read_noise_memo(work, *md5)) return *known;
    const bool noisy = ZN_TRY(ffmpeg::check_noise_floor(video));
    if (md5) {
        std::error_code ec;
        // The work folder may not exist yet for a source seen for the first time; an error here
        // only makes the memo write fail.
        fs::create_directories(work, ec);
        // A memo that cannot be written only costs the next check.
        (void)zn::fs::write_replace(work / noise_memo_name(*md5), noisy ? "noisy" : "clean", std::nullopt);
    }
    return noisy;
}

}  // namespace zn::pipeline
