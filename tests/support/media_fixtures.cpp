#include "support/media_fixtures.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "process/child.hpp"

namespace zn::test {

namespace fs = std::filesystem;

namespace {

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
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return p;
}

void configure_ffmpeg_path(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (!home) throw std::runtime_error("HOME is not set");
    auto file = fs::path(home) / ".local/share/Zentrik/app-config.json";
    fs::create_directories(file.parent_path());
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
    argv.insert(argv.end(), {"-shortest", out.string()});
    run_or_throw(argv);
    return out;
}

fs::path make_noise_video(const fs::path& out, double seconds, bool pauses) {
    make_parent(out);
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
    std::string src = frequency > 0
                          ? fmt::format("sine=frequency={}:sample_rate={}:duration={}", frequency, sample_rate, seconds)
                          : fmt::format("anullsrc=sample_rate={}:channel_layout=mono:duration={}", sample_rate, seconds);
    run_or_throw({system_ffmpeg(), "-hide_banner", "-y", "-f", "lavfi", "-i", src, "-ac", std::to_string(channels),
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
    run_or_throw({system_tool("espeak-ng"), "-m", "-v", "en", "-w", out.string(), ssml});
    return out;
}

fs::path make_speech_video(const fs::path& out, const std::vector<std::string>& sentences, int pause_ms) {
    auto wav = out.parent_path() / (out.stem().string() + "_speech.wav");
    make_speech_wav(wav, sentences, pause_ms);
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
        facts.duration = double_of(doc["format"], "duration");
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
        facts.streams.push_back(s);
    }
    return facts;
}

std::string grey_frame(const fs::path& video, double seconds) {
    return run_or_throw({system_ffmpeg(), "-v", "error", "-ss", fmt::format("{}", seconds), "-i", video.string(),
                         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
}

std::size_t pixels_differing(const std::string& a, const std::string& b, int threshold) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        if (d > threshold || d < -threshold) ++n;
    }
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

}  // namespace zn::test
