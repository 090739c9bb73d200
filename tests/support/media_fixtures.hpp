#pragma once
// Small media files made at test time with the real ffmpeg and espeak-ng, fake
// tool scripts, and ffprobe-based checks. Every helper throws
// std::runtime_error with the tool's diagnostics when it cannot do its work,
// so the test fails with a readable reason.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zn::test {

// ---- fake tools -----------------------------------------------------------

// Writes an executable "#!/bin/sh" script `name` with `body` into dir; answers its path.
std::filesystem::path write_fake_tool(const std::filesystem::path& dir, const std::string& name,
                                      const std::string& body);

// Points tools.ffmpeg of this test's configuration file (in the fresh HOME) at `path`.
void configure_ffmpeg_path(const std::string& path);

// ---- fixtures -------------------------------------------------------------

struct VideoSpec {
    double seconds = 2.0;
    int width = 320;
    int height = 240;
    int fps = 25;
    bool audio = true;       // a 440 Hz sine
    int sample_rate = 44100;
    int channels = 2;
};

// testsrc2 picture (H.264, yuv420p) with a sine tone (AAC), as MP4 unless the
// extension says otherwise.
std::filesystem::path make_test_video(const std::filesystem::path& out, const VideoSpec& spec = {});
inline std::filesystem::path make_test_video(const std::filesystem::path& out, double seconds) {
    return make_test_video(out, VideoSpec{.seconds = seconds});
}

// A 320x240 video whose sound is steady pink noise. With `pauses`, the first
// second of every two is silent, so a third or more of it counts as silence.
std::filesystem::path make_noise_video(const std::filesystem::path& out, double seconds = 11.0, bool pauses = false);

// Sound only: a sine tone (or silence when frequency is 0) in any container
// ffmpeg picks from the extension (.wav, .mp3, .m4a).
std::filesystem::path make_tone(const std::filesystem::path& out, double seconds, int frequency = 440,
                                int sample_rate = 44100, int channels = 1);

// Sound only, silent but for 40 ms beeps of 1 kHz starting at `beeps` (seconds),
// in any container ffmpeg picks from the extension.
std::filesystem::path make_beeps(const std::filesystem::path& out, double seconds, const std::vector<double>& beeps,
                                 int sample_rate = 24000);

// English speech from espeak-ng, one sentence after another with a pause of
// `pause_ms` between them (22,050 Hz mono WAV).
std::filesystem::path make_speech_wav(const std::filesystem::path& out, const std::vector<std::string>& sentences,
                                      int pause_ms = 700);
// The same speech under a testsrc2 picture as long as the speech.
std::filesystem::path make_speech_video(const std::filesystem::path& out, const std::vector<std::string>& sentences,
                                        int pause_ms = 700);

// A 160x120 video whose picture shows its own frame number (ten bits, bright or
// dark 16x16 blocks along the top; the number counts frames at `rate`) and
// whose sound is silent but for 40 ms beeps of 1 kHz starting at `beeps`
// (seconds). With `variable_rate` frames are dropped irregularly (about one in
// three kept), so the file has a variable frame rate.
struct CountingVideoSpec {
    double seconds = 10.0;
    std::string rate = "25";
    int width = 160;   // at least 160: the number's ten blocks
    int height = 120;
    bool variable_rate = false;
    bool b_frames = false;  // reordered pictures, as cameras write them (the picture's timeline then starts late)
    int sample_rate = 48000;
    int channels = 1;
    std::vector<double> beeps;
};
std::filesystem::path make_counting_video(const std::filesystem::path& out, const CountingVideoSpec& spec);

// The same media stored another way: ffmpeg run with `args` between its "-y"
// and the output path `out` (inputs included), e.g. a stream copy into
// another container.
std::filesystem::path remake(const std::filesystem::path& out, const std::vector<std::string>& args);

// A copy of `video` whose picture is stored turned by `degrees` (90, 180, 270)
// with the rotation tag that turns it back: a player shows it as `video`.
std::filesystem::path make_turned_copy(const std::filesystem::path& video, const std::filesystem::path& out,
                                       int degrees);

// ---- checks ---------------------------------------------------------------

// When each beep of a file's sound starts (seconds on the file's time line).
std::vector<double> beep_onsets(const std::filesystem::path& video);
// The number the picture on screen shows at each moment (see make_counting_video).
std::vector<int> frames_shown(const std::filesystem::path& video, const std::vector<double>& moments);

struct StreamFacts {
    std::string kind;    // "video", "audio", ...
    std::string codec;   // codec_name
    int width = 0;
    int height = 0;
    int sample_rate = 0;
    int channels = 0;
    double duration = 0;  // the stream's own duration, 0 when not given
    double start = 0;     // the stream's start time, 0 when not given
};

struct MediaFacts {
    double duration = 0;  // format duration
    double start = 0;     // format start_time: where ffmpeg's own timeline (and an edit's) has its 0
    std::string format;   // format_name
    std::vector<StreamFacts> streams;
    // The first stream of a kind, none when there is none.
    std::optional<StreamFacts> first(const std::string& kind) const;
    std::size_t count(const std::string& kind) const;
};

// ffprobe's view of a file.
MediaFacts probe_media(const std::filesystem::path& path);

// One decoded frame at `seconds` as 8-bit grey pixels (width * height bytes).
std::string grey_frame(const std::filesystem::path& video, double seconds);

// The smallest box holding every pixel of a grey frame `width` wide that is
// brighter than `min_grey`, rows above `from_row` left out; empty when none is.
struct PixelBox {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
PixelBox bright_box(const std::string& grey, int width, int min_grey, int from_row = 0);
// Number of pixels whose grey values differ by more than `threshold`.
std::size_t pixels_differing(const std::string& a, const std::string& b, int threshold = 48);

// The system's ffmpeg / ffprobe (for fixtures and checks, never through the configured path).
std::string system_ffmpeg();
std::string system_ffprobe();

}  // namespace zn::test
