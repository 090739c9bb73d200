#include "pipeline/render/recording_render.hpp"

#include <fmt/format.h>

#include "ffmpeg/concat.hpp"
#include "ffmpeg/failure_text.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/operations.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/video_facts.hpp"
#include "ffmpeg/recording_args.hpp"
#include "ffmpeg/runner.hpp"
#include "job_control/job_control.hpp"
#include "logging/log.hpp"
#include "pipeline/pieces/machine_budget.hpp"
#include "pipeline/render/owned_outputs.hpp"
#include "pipeline/plan/recording_plan.hpp"
#include "pipeline/render/recording_video.hpp"
#include "pipeline/work/run_temp_dir.hpp"
#include "pipeline/work/work_folder.hpp"
#include "text/utf8.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLog = "zentrik_lib::pipeline";
constexpr std::string_view kVoiceFile = "recorded_voice.mp3";

// One piece of the recording, by its own ffmpeg run and its own failure texts.
Status cut_recording_piece(const fs::path& recording, const fs::path& output, const RecordingPiece& piece) {
    auto args = ffmpeg::cut_recording_args(recording, output, piece.start, piece.length);
    logging::debug(kLog, "exec ffmpeg（切录音片段）", {{"argv", ffmpeg::argv_text(args)}});
    auto run = ZN_TRY(ffmpeg::capture_ffmpeg(args));
    if (run.status.success()) return {};
    if (auto full = ffmpeg::disk_full_failure(args, run.err)) return fail(*full);
    return fail(AppError::Ffmpeg("切录音片段失败: " + ffmpeg::failure_lines(run.err, 6)));
}

// The row's sound mixed with the source's own sound over the row, as `name`.
Result<fs::path> mixed(const fs::path& voice, const fs::path& video, const fs::path& temp, const std::string& name,
                       const TimelineItem& row, bool denoise) {
    fs::path out = temp / name;
    ZN_CHECK(ffmpeg::mix_audio_window(voice, video, out, row.start, row.end - row.start, denoise));
    return out;
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

}  // namespace

Result<fs::path> run_recording(const ProgressSink& sink, const fs::path& video, const std::vector<TimelineItem>& rows,
                               const std::vector<SubLine>& lines, const fs::path& recording, const SubStyle& style,
                               bool burn_subs, bool denoise_output) {
    // Checked before any folder is made beside it.
    const auto info = ZN_TRY(ffmpeg::source_video_facts(video));
    // Refused before anything is cut when the machine cannot afford even one piece at a time.
    (void)ZN_TRY(render_cut_budget(info.width, info.height));
    const fs::path parent = video_parent_dir(video);
    const fs::path work = work_dir_for(video);
    const RunTempDir run_dir = ZN_TRY(RunTempDir::claim(work, TEMP_SEGMENTS));
    const fs::path& temp = run_dir.path();
    // The source's own sound under unmuted rows and the pictures are read from it.
    const CuttingSource source(video, ZN_TRY(ffmpeg::read_source_layout(video)), temp);

    std::vector<const TimelineItem*> kept;
    std::size_t subtitle_rows = 0;
    for (const auto& r : rows) {
        if (!r.enabled) continue;
        kept.push_back(&r);
        subtitle_rows += r.kind == TimelineKind::Subtitle;
    }
    if (subtitle_rows == 0) return fail(AppError::Invalid("时间线中没有字幕句，无法对齐录音"));

    emit_progress(sink, "cut", "正在切割录音音频...", 5.0f);
    // Its decoded length: an MP3's container counts the encoder's padding, which would shift every piece.
    auto decoded = ffmpeg::read_sound_length(recording);
    const double total = decoded ? *decoded : ZN_TRY(ffmpeg::probe_duration(recording));
    const auto pieces = split_recording(total, subtitle_rows);
    for (std::size_t g = 0; g < pieces.size(); ++g)
        ZN_CHECK(cut_recording_piece(recording, temp / fmt::format("rec_{:04}.mp3", g), pieces[g]));
    emit_progress(sink, "cut", fmt::format("录音切割完成，共 {} 段", subtitle_rows), 25.0f);

    // The sound of every kept row; a subtitle row takes the next line and the next piece of the recording.
    std::vector<PlanSegment> plan;
    std::vector<fs::path> sounds;
    std::size_t next_line = 0;
    for (const TimelineItem* row : kept) {
        ZN_CHECK(checkpoint());
        const std::size_t i = sounds.size();
        fs::path sound;
        if (row->kind == TimelineKind::Gap) {
            const double length = row->end - row->start;
            sound = temp / silence_name(i);
            ZN_CHECK(ffmpeg::silence_mp3(length, sound));
            if (!row->muted)
                sound = ZN_TRY(
                    mixed(sound, source.path(), temp, fmt::format("mixg_{:04}.mp3", i), *row, denoise_output));
            const double dur = ffmpeg::read_sound_length(sound).value_or(length);
            plan.push_back({std::nullopt, row->start, row->end, dur, true, row->muted, row->ai_muted, false});
        } else {
            if (next_line >= lines.size()) continue;
            const std::string text = lines[next_line].text;
            sound = temp / fmt::format("rec_{:04}.mp3", next_line++);
            if (!row->muted)
                sound = ZN_TRY(
                    mixed(sound, source.path(), temp, fmt::format("mix_{:04}.mp3", i), *row, denoise_output));
            const double dur = ZN_TRY(ffmpeg::read_sound_length(sound));
            plan.push_back({text, row->start, row->end, dur, false, row->muted, row->ai_muted, row->sub_hidden});
        }
        sounds.push_back(sound);
    }
    if (sounds.empty()) return fail(AppError::Invalid("没有可拼接的音频片段"));

    emit_progress(sink, "concat", fmt::format("音频拼接完成: {} 段", sounds.size()), 45.0f);
    const fs::path voice = temp / kVoiceFile;
    ZN_CHECK(ffmpeg::concat_audio(sounds, voice));
    // The voice track stays beside the video, but never over the recording it was made from.
    const fs::path beside = parent / kVoiceFile;
    if (same_file(beside, recording))
        logging::warn(kLog, "录音文件本身名为 recorded_voice.mp3，拼接音轨不覆盖它", {{"path", text::path_to_text(beside)}});
    else
        (void)place_output(voice, beside, work);

    emit_progress(sink, "mux", "正在合成最终视频...", 50.0f);
    const fs::path result = parent / fmt::format("{}_复录MP3.mp4", file_stem_or_output(video));
    return render_recording_video(video, info, source, plan, voice, temp, result, style, sink, burn_subs);
}

}  // namespace zn::pipeline
