#pragma once
// Whether a recording has a high background-noise floor: ffmpeg's silence
// detector finds (almost) no silence in a long enough file.
#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace zn::ffmpeg {

// The sum of every "silence_duration:" value in silencedetect's diagnostics
// (at most one per line; unreadable values add nothing).
double silence_total(std::string_view stderr_bytes);

// Longer than 10 s and less than 3 % of it silent (both strictly).
bool is_noisy(double silence, double duration);

// Runs the silence detector (-38 dB, 0.3 s) over the sound, then probes the
// duration. Fails only when ffmpeg cannot start or the probe fails; ffmpeg's
// own exit status is not examined (a file without sound has no silence).
Result<bool> check_noise_floor(const std::filesystem::path& video);

}  // namespace zn::ffmpeg
