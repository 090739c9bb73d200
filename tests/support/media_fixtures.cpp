/*
 * Builds test media by running the system ffmpeg, ffprobe and espeak-ng as child processes, and
 * reads facts back from files by parsing ffprobe output or raw decoded samples and pixels. Each
 * tool run goes through run_or_throw, which turns a failed start or a nonzero exit into
 * std::runtime_error carrying the tool's stderr. The makers create the output's parent directories
 * first. The counting picture and the beeps made here are decoded again by frames_shown and
 * beep_onsets, so the block layout and beep shape must agree in both places.
 */
#include "support/media_fixtures.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "process/child.hpp"

namespace zn::test {

namespace fs = std::filesystem;

namespace {

// /usr/bin and /usr/local/bin are searched before PATH, so a script of the same name placed on
// PATH is not picked; when nothing is found, the bare name is returned as it is.
std::string system_tool(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
        std::string p = std::string(dir) + name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return process::find_in_path(name).value_or(name);
}

// Runs a tool to the end; throws with its stderr when it fails.
std::string run_or_throw(std::vector<std::string> argv) {
    auto r = process::run_capture(argv);
    if (!r) throw std::runtime_error(argv[0] + " could not start: " + r.error().text());
    if (!r->status.success()) {
        // Only the last 2000 bytes of stderr are kept, which is where ffmpeg's final error lines
        // are, so the message stays readable.
        std::string err = r->err.size() > 2000 ? r->err.substr(r->err.size() - 2000) : r->err;
        throw std::runtime_error(argv[0] + " failed: " + err);
    }
    return std::move(r->out);
}

void make_parent(const fs::path& out) {
    if (out.has_parent_path()) fs::create_directories(out.parent_path());
}

std::vector<std::string> picture_encode() {
    return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
}

int int_of(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return 0;
    // Integers and numeric strings are read; any other type, floats included, gives 0.
    if (it->is_number_integer()) return it->get<int>();
    if (it->is_string()) return std::atoi(it->get<std::string>().c_str());
    return 0;
}

double double_of(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return 0;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return std::atof(it->get<std::string>().c_str());
    return 0;
}

}  // namespace

std::string system_ffmpeg() { return system_tool("ffmpeg"); }
std::string system_ffprobe() { return system_tool("ffprobe"); }

fs::path write_fake_tool(const fs::path& dir, const std::string& name, const std::string& body) {
    fs::create_directories(dir);
    auto p = dir / name;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
    // The owner gets rwx, the group r-x and others nothing; the script must be executable to stand
    // in for a tool.
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return p;
}

void configure_ffmpeg_path(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (!home) throw std::runtime_error("HOME is not set");
    auto file = fs::path(home) / ".local/share/Zentrik/app-config.json";
    fs::create_directories(file.parent_path());
    // The whole file is replaced by a document that holds only tools.ffmpeg, so any other setting
    // in it is lost.
    nlohmann::json doc = {{"tools", {{"ffmpeg", path}}}};
    std::ofstream(file, std::ios::binary | std::ios::trunc) << doc.dump();
}

fs::path make_test_video(const fs::path& out, const VideoSpec& s) {
    make_parent(out);
    std::vector<std::string> argv = {system_ffmpeg(), "-hide_banner", "-y", "-f", "lavfi", "-i",
                                     fmt::format("testsrc2=size={}x{}:rate={}:duration={}", s.width, s.height, s.fps,
                                                 s.seconds)};
    if (s.audio) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 fmt::format("sine=frequency=440:sample_rate={}:duration={}", s.sample_rate, s.seconds),
                                 "-ac", std::to_string(s.channels), "-c:a", "aac"});
    }
    auto enc = picture_encode();
    argv.insert(argv.end(), enc.begin(), enc.end());
    // -shortest stops at the shorter input; when there is audio, both inputs last `seconds`.
    argv.insert(argv.end(), {"-shortest", out.string()});
    run_or_throw(argv);
    return out;
}

fs::path make_noise_video(const fs::path& out, double seconds, bool pauses) {
    make_parent(out);
    // The volume filter mutes the sound while t mod 2 is below 1. For 11 s, the spans 0-1, 2-3,
    // ..., 10-11 are silent, which is 6 of 11 seconds.
    std::string af = pauses ? "volume=0:enable='lt(mod(t,2),1)'" : "anull";
    std::vector<std::string> argv = {system_ffmpeg(), "-hide_banner", "-y", "-f", "lavfi", "-i",
                                     fmt::format("testsrc2=size=320x240:rate=10:duration={}", seconds), "-f", "lavfi",
                                     "-i", fmt::format("anoisesrc=color=pink:amplitude=0.3:sample_rate=16000:duration={}", seconds),
                                     "-af", af, "-c:a", "aac"};
    auto enc = picture_encode();
    argv.insert(argv.end(), enc.begin(), enc.end());
    argv.insert(argv.end(), {"-shortest", out.string()});
    run_or_throw(argv);
    return out;
}

fs::path make_tone(const fs::path& out, double seconds, int frequency, int sample_rate, int channels) {
    make_parent(out);
    // A frequency of 0 or below gives mono silence; -ac then sets the channel count for either
    // source.
    std::string src = frequency > 0
                          ? fmt::format("sine=frequency={}:sample_rate={}:duration={}", frequency, sample_rate, seconds)
                          : fmt::format("anullsrc=sample_rate={}:channel_layout=mono:duration={}", sample_rate, seconds);
    run_or_throw({system_ffmpeg(), "-hide_banner", "-y", "-f", "lavfi", "-i", src, "-ac", std::to_string(channels),
                  out.string()});
    return out;
}

namespace {

// 1 kHz at 0.8 of full scale while one of the beeps sounds.
std::string beep_source(const std::vector<double>& beeps, int sample_rate, double seconds) {
    std::string on = "0";
    // Each beep adds a term that is 1 for 40 ms. Beeps {1, 2.5} give
    // "0+between(t,1,1.04)+between(t,2.5,2.54)", and the leading 0 keeps the expression valid when
    // there are no beeps.
    for (double b : beeps) on += fmt::format("+between(t,{},{})", b, b + 0.04);
    return fmt::format("aevalsrc='0.8*sin(2*PI*1000*t)*({})':s={}:d={}", on, sample_rate, seconds);
}

}  // namespace

fs::path make_beeps(const fs::path& out, double seconds, const std::vector<double>& beeps, int sample_rate) {
    make_parent(out);
    run_or_throw({system_ffmpeg(), "-hide_banner", "-y", "-f", "lavfi", "-i", beep_source(beeps, sample_rate, seconds),
                  out.string()});
    return out;
}

fs::path make_speech_wav(const fs::path& out, const std::vector<std::string>& sentences, int pause_ms) {
    make_parent(out);
    std::string ssml = "<speak>";
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (i > 0) ssml += fmt::format("<break time=\"{}ms\"/>", pause_ms);
        ssml += sentences[i];  // callers pass plain words; no markup escaping needed
    }
    ssml += "</speak>";
    // -m makes espeak-ng read the text as SSML, so the break tags become pauses; -w writes the WAV
    // to `out`.
    run_or_throw({system_tool("espeak-ng"), "-m", "-v", "en", "-w", out.string(), ssml});
    return out;
}

fs::path make_speech_video(const fs::path& out, const std::vector<std::string>& sentences, int pause_ms) {
    auto wav = out.parent_path() / (out.stem().string() + "_speech.wav");
    make_speech_wav(wav, sentences, pause_ms);
    // testsrc2 is given no duration, so -shortest ends the video with the speech; the WAV sits
    // next to `out` and is removed afterwards.
    std::vector<std::string> argv = {system_ffmpeg(), "-hide_banner", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=320x240:rate=25", "-i", wav.string(), "-map", "0:v", "-map",
                                     "1:a", "-c:a", "aac"};
    auto enc = picture_encode();
    argv.insert(argv.end(), enc.begin(), enc.end());
    argv.insert(argv.end(), {"-shortest", out.string()});
    run_or_throw(argv);
    fs::remove(wav);
    return out;
}

fs::path make_counting_video(const fs::path& out, const CountingVideoSpec& s) {
    make_parent(out);
    // In the top 16 rows, the block at column X shows bit floor(X/16) of the frame number N as 255
    // or 0, and the rest of the picture is grey 128. For example, frame 5 (binary 101) lights
    // blocks 0 and 2.
    std::string picture = fmt::format(
        "color=c=gray:s={}x{}:r={}:d={},geq=lum='if(lt(Y,16),255*mod(floor(N/pow(2,floor(X/16))),2),128)':cb=128:cr=128",
        s.width, s.height, s.rate, s.seconds);
    // This keeps frame n when n is a multiple of 3 or when n mod 7 is 1. geq runs before select,
    // so kept pictures still show their source number N and the gaps stay visible in the counter.
    if (s.variable_rate) picture += ",select='not(mod(n,3))+eq(mod(n,7),1)'";
    std::string sound = beep_source(s.beeps, s.sample_rate, s.seconds);
    std::vector<std::string> argv = {system_ffmpeg(), "-hide_banner", "-y", "-f", "lavfi", "-i", picture, "-f", "lavfi",
                                     "-i", sound, "-c:a", "aac"};
    // Every channel beeps: a plain upmix would put the beep in the centre alone.
    if (s.channels == 6) argv.insert(argv.end(), {"-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0"});
    else argv.insert(argv.end(), {"-ac", std::to_string(s.channels)});
    // -fps_mode vfr lets the kept pictures keep their uneven timestamps.
    if (s.variable_rate) argv.insert(argv.end(), {"-fps_mode", "vfr"});
    auto enc = picture_encode();
    argv.insert(argv.end(), enc.begin(), enc.end());
    // -bf 2 allows up to two B-frames between references, so pictures are stored out of display
    // order.
    if (s.b_frames) argv.insert(argv.end(), {"-bf", "2"});
    argv.insert(argv.end(), {"-g", "12", out.string()});
    run_or_throw(argv);
    return out;
}

fs::path remake(const fs::path& out, const std::vector<std::string>& args) {
    make_parent(out);
    std::vector<std::string> argv = {system_ffmpeg(), "-hide_banner", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(out.string());
    run_or_throw(argv);
    return out;
}

fs::path make_turned_copy(const fs::path& video, const fs::path& out, int degrees) {
    // The tag makes players turn the stored picture back by the same angle. ffmpeg
    // writes the tag only on a stream copy, so the turned picture is made first.
    const std::string turn = degrees == 90 ? "transpose=clock" : degrees == 270 ? "transpose=cclock" : "hflip,vflip";
    const fs::path stored = out.parent_path() / (out.stem().string() + "_stored" + out.extension().string());
    // -fps_mode passthrough keeps each frame's timestamp as it was, so the turned file keeps the
    // source's timing.
    std::vector<std::string> args = {"-i", video.string(), "-map", "0", "-vf", turn, "-c:a", "copy", "-fps_mode",
                                     "passthrough"};
    auto enc = picture_encode();
    args.insert(args.end(), enc.begin(), enc.end());
    args.insert(args.end(), {"-g", "12"});
    remake(stored, args);
    // The second pass is a stream copy of the turned file, with the rotate tag on its first video
    // stream, so the picture is not encoded again.
    remake(out, {"-i", stored.string(), "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(degrees)});
    fs::remove(stored);
    return out;
}

std::vector<double> beep_onsets(const fs::path& video) {
    // Sound as 48 kHz mono samples from the sound stream's own start.
    auto starts = run_or_throw({system_ffprobe(), "-v", "error", "-select_streams", "a:0", "-show_entries",
                                "stream=start_time", "-of", "csv=p=0", video.string()});
    // The sound stream's start time in seconds is added to each onset so the result lies on the
    // file's time line.
    const double sound_start = std::atof(starts.c_str());
    auto pcm = run_or_throw({system_ffmpeg(), "-v", "error", "-i", video.string(), "-map", "0:a:0", "-ac", "1", "-ar",
                             "48000", "-f", "s16le", "-"});
    std::vector<double> onsets;
    // This counts the quiet samples since the last loud one; starting at 4800 lets a beep at the
    // very first sample count.
    std::size_t quiet = 4800;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        auto v = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[i]) | (static_cast<unsigned char>(pcm[i + 1]) << 8));
        if (std::abs(static_cast<int>(v)) > 8000) {
            // A loud sample is a new onset only after at least 4800 quiet samples, which is 0.1 s
            // at 48 kHz, so the loud samples of one 40 ms beep give a single onset. Sample 48000
            // with a sound start of 0.5 s gives 1.5 s.
            if (quiet >= 4800) onsets.push_back(sound_start + static_cast<double>(i / 2) / 48000.0);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

std::vector<int> frames_shown(const fs::path& video, const std::vector<double>& moments) {
    // Every picture as it is stored, with its moment.
    auto times_text = run_or_throw({system_ffprobe(), "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "frame=best_effort_timestamp_time", "-of", "csv=p=0", video.string()});
    std::vector<double> times;
    std::istringstream lines(times_text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(std::atof(line.c_str()));
    // Only the strip holding the number, whatever the picture's size (turned upright first).
    auto raw = run_or_throw({system_ffmpeg(), "-v", "error", "-i", video.string(), "-map", "0:v:0", "-fps_mode",
                             "passthrough", "-vf", "crop=160:16:0:0", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    // Each cropped picture is 160x16 grey bytes, one byte per pixel, stored back to back.
    const std::size_t size = 160 * 16;
    std::vector<int> out;
    for (double t : moments) {
        std::size_t shown = 0;
        for (std::size_t i = 0; i < times.size(); ++i)
            if (times[i] <= t + 1e-6) shown = i;
        int number = -1;
        // A picture index beyond the decoded data gives -1.
        if ((shown + 1) * size <= raw.size()) {
            number = 0;
            for (int bit = 0; bit < 10; ++bit)
                if (static_cast<unsigned char>(raw[shown * size + 8 * 160 + bit * 16 + 8]) > 128) number |= 1 << bit;
        }
        out.push_back(number);
    }
    return out;
}

std::optional<StreamFacts> MediaFacts::first(const std::string& kind) const {
    for (const auto& s : streams)
        if (s.kind == kind) return s;
    return std::nullopt;
}

std::size_t MediaFacts::count(const std::string& kind) const {
    std::size_t n = 0;
    for (const auto& s : streams) n += s.kind == kind;
    return n;
}

MediaFacts probe_media(const fs::path& path) {
    auto out = run_or_throw({system_ffprobe(), "-v", "error", "-print_format", "json", "-show_format",
                             "-show_streams", path.string()});
    auto doc = nlohmann::json::parse(out);
    MediaFacts facts;
    if (doc.contains("format")) {
        // ffprobe writes these numbers as JSON strings; double_of parses them and gives 0 when one
        // is missing.
        facts.duration = double_of(doc["format"], "duration");
        facts.start = double_of(doc["format"], "start_time");
        facts.format = doc["format"].value("format_name", "");
    }
    for (const auto& st : doc.value("streams", nlohmann::json::array())) {
        StreamFacts s;
        s.kind = st.value("codec_type", "");
        s.codec = st.value("codec_name", "");
        s.width = int_of(st, "width");
        s.height = int_of(st, "height");
        s.sample_rate = int_of(st, "sample_rate");
        s.channels = int_of(st, "channels");
        s.duration = double_of(st, "duration");
        s.start = double_of(st, "start_time");
        facts.streams.push_back(s);
    }
    return facts;
}

std::string grey_frame(const fs::path& video, double seconds) {
    return run_or_throw({system_ffmpeg(), "-v", "error", "-ss", fmt::format("{}", seconds), "-i", video.string(),
                         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
}

PixelBox bright_box(const std::string& grey, int width, int min_grey, int from_row) {
    // left starts at width and right at -1, so the first bright pixel sets both through min and
    // max.
    PixelBox box{width, 0, -1, -1};
    const int rows = width > 0 ? static_cast<int>(grey.size()) / width : 0;
    bool any = false;
    for (int y = from_row; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            if (static_cast<unsigned char>(grey[static_cast<std::size_t>(y * width + x)]) <= min_grey) continue;
            // Rows are scanned top down, so the first bright pixel sets top and each later one
            // moves bottom down.
            if (!any) box.top = y;
            any = true;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.bottom = y;
        }
    // With no bright pixel, the default box is returned; its right of -1 is below its left of 0,
    // so empty() holds.
    if (!any) return {};
    return box;
}

std::size_t pixels_differing(const std::string& a, const std::string& b, int threshold) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        if (d > threshold || d < -threshold) ++n;
    }
    // Each byte beyond the shorter string counts as differing, so sizes 10 and 8 add 2 to the
    // count from the 8 compared bytes.
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

}  // namespace zn::test
