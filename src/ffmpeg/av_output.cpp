/*
 * Opens output files for the in-process writers and words their failures. open_copy_output builds
 * on open_output by adding one stream per source stream, copying its parameters. write_error gives
 * a full disk or exceeded quota the same folder-naming text as a failed ffmpeg run, and every
 * other failure a generic message.
 */
#include "ffmpeg/av_output.hpp"

#include <cerrno>

#include "ffmpeg/av_input.hpp"
#include "fs/disk_space.hpp"
#include "text/utf8.hpp"

namespace zn::ffmpeg {

AppError av_error(const std::string& what, int rc) { return AppError::Ffmpeg(what + ": " + av_reason(rc)); }

AppError write_error(const std::filesystem::path& path, int rc) {
    // Worded like a run of ffmpeg that stopped on a full disk: the folder, then the cause.
    if (rc == AVERROR(ENOSPC) || rc == AVERROR(EDQUOT))
        return AppError::Io(zn::fs::disk_full_text(path.parent_path()) + "（" + av_reason(rc) + "）");
    return av_error("写入 " + text::path_to_text(path) + " 失败", rc);
}

Result<Output> open_output(const std::filesystem::path& path, const char* format) {
    AVFormatContext* raw = nullptr;
    int rc = avformat_alloc_output_context2(&raw, nullptr, format, path.c_str());
    if (rc < 0 || !raw) return fail(av_error("无法写入 " + text::path_to_text(path), rc));
    Output out(raw);
    // If opening fails, pb stays null and the Output's closer frees only the context.
    if ((rc = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return fail(write_error(path, rc));
    return out;
}

Result<Output> open_copy_output(const std::filesystem::path& path, const std::vector<const AVStream*>& like) {
    Output out = ZN_TRY(open_output(path, "mp4"));
    for (const AVStream* in : like) {
        AVStream* st = avformat_new_stream(out.get(), nullptr);
        if (!st) return fail(AppError::Ffmpeg("内存不足"));
        if (int rc = avcodec_parameters_copy(st->codecpar, in->codecpar); rc < 0)
            return fail(av_error("复制流参数失败", rc));
        // A tag copied from another container may be invalid in MP4; zero lets the muxer choose
        // its own.
        st->codecpar->codec_tag = 0;
        // Packets are copied unchanged, so their timestamps stay in the source stream's time base.
        st->time_base = in->time_base;
    }
    return out;
}

}  // namespace zn::ffmpeg
