/*
 * Checks that a finished video has a picture and a sound, each close to its planned length. Only
 * then is the video moved beside the source and its SRT written; a last progress line reports
 * completion.
 */
#include "pipeline/render/render_output.hpp"

#include <cmath>

#include <fmt/format.h>

#include "ffmpeg/media_reader.hpp"
#include "pipeline/work/work_folder.hpp"
#include "subtitle/srt.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

Status check_render_output(const std::filesystem::path& made, double planned) {
    auto streams = ffmpeg::read_output_streams(made);
    if (!streams) return fail(AppError::Ffmpeg("成片无法读取，未输出: " + streams.error().text()));
    // A zero-length picture or sound is refused before the slack test.
    if (streams->picture_seconds <= 0.0) return fail(AppError::Ffmpeg("成片没有画面，未输出"));
    if (streams->sound_seconds <= 0.0) return fail(AppError::Ffmpeg("成片没有声音，未输出"));
    // For example, a 600 s plan whose picture lasts 600 s over 15000 pictures gets 0.1 + 0.3 +
    // 0.04 = 0.44 s of slack.
    const double slack = 0.1 + planned * 0.0005 + streams->picture_seconds / static_cast<double>(streams->pictures);
    if (std::abs(streams->picture_seconds - planned) > slack || std::abs(streams->sound_seconds - planned) > slack)
        return fail(AppError::Ffmpeg(fmt::format("成片时长不符（画面 {:.2f}s，声音 {:.2f}s，应为 {:.2f}s），未输出",
                                                 streams->picture_seconds, streams->sound_seconds, planned)));
    return {};
}

Status deliver_render(const std::filesystem::path& made, const std::filesystem::path& output,
                      const std::vector<SubLine>& lines, double planned) {
    // The check runs before the move, so a video that fails it stays in its temp location.
    ZN_CHECK(check_render_output(made, planned));
    ZN_CHECK(move_file(made, output));
    std::filesystem::path srt = output;
    // "out.mp4" gives "out.srt" beside it.
    srt.replace_extension("srt");
    return subtitle::write_srt(lines, srt);
}

void report_render_done(const ProgressSink& sink, const std::filesystem::path& output) {
    emit_progress(sink, "done", "完成 → " + text::path_to_text(output), 100.0f);
}

}  // namespace zn::pipeline
