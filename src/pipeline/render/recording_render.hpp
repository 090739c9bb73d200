#pragma once
// The render under a voice the user re-recorded as one audio file: the
// recording is split evenly among the kept subtitle rows, each row's sound
// (its piece of the recording, mixed with the source's own sound unless the
// row is muted; silence or the source's sound for a kept gap) is joined into
// one voice track, and the picture of every row is cut and re-timed so that it
// keeps pace with that track. The result is "{stem}_复录MP3.mp4" beside the
// source with its SRT; the voice track is left there as "recorded_voice.mp3".
#include <filesystem>
#include <vector>

#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "progress/progress.hpp"
#include "core/records.hpp"

namespace zn::pipeline {

// The whole render; answers the path of the output video.
Result<std::filesystem::path> run_recording(const ProgressSink& sink, const std::filesystem::path& video,
                                            const std::vector<TimelineItem>& rows, const std::vector<SubLine>& lines,
                                            const std::filesystem::path& recording, const SubStyle& style,
                                            bool burn_subs, bool denoise_output);

}  // namespace zn::pipeline
