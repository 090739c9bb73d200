/*
 * Chooses, once and under a lock, the file that pieces are cut from. That is the source itself
 * when it seeks exactly or has no video, else a Matroska copy that ffmpeg writes into the
 * temporary folder. The choice is kept for later calls, including the fallback to the source when
 * the copy fails.
 */
#include "pipeline/context/cutting_source.hpp"

#include "ffmpeg/op_args.hpp"
#include "ffmpeg/runner.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

CuttingSource::CuttingSource(fs::path video, ffmpeg::SourceLayout layout, fs::path temp_dir)
    : video_(std::move(video)), layout_(layout), temp_dir_(std::move(temp_dir)) {}

fs::path CuttingSource::path() const {
    std::lock_guard guard(lock_);
    if (chosen_) return *chosen_;
    chosen_ = video_;
    if (layout_.seeks_exactly || !layout_.has_video) return *chosen_;
    const fs::path copy = temp_dir_ / "source_copy.mkv";
    const fs::path part = temp_dir_ / "source_copy.part.mkv";
    std::error_code ec;
    // The copy is written under a part name and renamed only when ffmpeg succeeds, so an
    // unfinished copy is never used; a failed rename also keeps the source.
    if (auto made = ffmpeg::run_ffmpeg(ffmpeg::exact_seek_copy_args(video_, part)); made) {
        fs::rename(part, copy, ec);
        if (!ec) chosen_ = copy;
    } else {
        logging::warn("zentrik_lib::pipeline", "源视频无法转存为可精确定位的格式，直接切割",
                      {{"path", text::path_to_text(video_)}, {"error", made.error().text()}});
    }
    fs::remove(part, ec);
    return *chosen_;
}

}  // namespace zn::pipeline
