#pragma once
// The picture stage of the re-recorded render: the clips of every segment,
// cut several per ffmpeg run and cached in 片段, joined, padded to the voice
// track, subtitled and muxed with the voice.
#include <filesystem>
#include <vector>

#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "ffmpeg/probe.hpp"
#include "pipeline/context/cutting_source.hpp"
#include "pipeline/plan/render_plan.hpp"
#include "progress/progress.hpp"

namespace zn::pipeline {

// The picture stage: the plan's segments (their `dur` the length of their
// sound in the voice track) cut and joined, padded to the voice, subtitled when
// asked and muxed with the voice into `result`. `info` is the source's probe
// (its picture size sets the subtitles' canvas); the pictures are cut from `source`.
Result<std::filesystem::path> render_recording_video(const std::filesystem::path& video,
                                                     const ffmpeg::VideoInfo& info, const CuttingSource& source,
                                                     const std::vector<PlanSegment>& plan,
                                                     const std::filesystem::path& voice,
                                                     const std::filesystem::path& temp,
                                                     const std::filesystem::path& result, const SubStyle& style,
                                                     const ProgressSink& sink, bool burn_subs);

}  // namespace zn::pipeline
