/*
 * Moves a finished video into place as it is, writes its lines as the SRT of the same name, and
 * sends the final progress line.
 */
#include "pipeline/render_output.hpp"

#include "pipeline/work_folder.hpp"
#include "subtitle/srt.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

Status deliver_render(const std::filesystem::path& made, const std::filesystem::path& output,
                      const std::vector<SubLine>& lines) {
    // The SRT is written only once the video has been moved.
    ZN_CHECK(move_file(made, output));
    std::filesystem::path srt = output;
    srt.replace_extension("srt");
    return subtitle::write_srt(lines, srt);
}

void report_render_done(const ProgressSink& sink, const std::filesystem::path& output) {
    emit_progress(sink, "done", "完成 → " + text::path_to_text(output), 100.0f);
}

}  // namespace zn::pipeline
