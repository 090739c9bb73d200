/*
 * Decides whether a recording is noisy: ffmpeg's silence detector runs over the sound, the silence
 * it reports in its diagnostics is summed, and that sum is compared with the probed duration; the
 * result is logged and returned.
 */
#include "ffmpeg/noise.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ffmpeg/failure_text.hpp"
#include "ffmpeg/number_text.hpp"
#include "ffmpeg/video_facts.hpp"
#include "ffmpeg/runner.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn::ffmpeg {

double silence_total(std::string_view stderr_bytes) {
    constexpr std::string_view key = "silence_duration:";
    std::string text = text::to_valid_utf8(stderr_bytes);
    double total = 0;
    for (auto line : diagnostic_lines(text))
        if (auto at = line.find(key); at != std::string_view::npos)
            if (auto v = parse_f64(text::trim_unicode_ws(line.substr(at + key.size())))) total += *v;
    return total;
}

// Example: 20 s with 0.5 s silent is 0.025, below 0.03, so noisy; exactly 10 s never is.
bool is_noisy(double silence, double duration) { return duration > 10.0 && silence / duration < 0.03; }

Result<bool> check_noise_floor(const std::filesystem::path& video) {
    auto run = ZN_TRY(capture_ffmpeg(
        {"-hide_banner", "-i", video.string(), "-vn", "-af", "silencedetect=n=-38dB:d=0.3", "-f", "null", "-"}));
    double total = silence_total(run.err);
    double duration = ZN_TRY(media_duration(video));
    bool noisy = is_noisy(total, duration);
    logging::info("zentrik_lib::ffmpeg", "噪音检测完成",
                  {{"silent_ratio", fmt::format("{:.1f}%", total * 100.0 / std::max(duration, 0.01))},
                   {"noisy", noisy ? "true" : "false"}});
    return noisy;
}

}  // namespace zn::ffmpeg
