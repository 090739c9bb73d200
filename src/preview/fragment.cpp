/*
 * Turns a clip into a fragmented MP4 segment and works out the media type a player is told about.
 * remux_fragmented_mp4 probes the clip for sound, runs the argument list that fragment_args
 * builds, and moves the result into place. fragment_extent checks a finished segment's tracks
 * before measuring it. Both ffprobe output and read_codec_string's in-process probe feed
 * codec_string_from_probe, which formats its result through media_type_string.
 */
#include "preview/fragment.hpp"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "ffmpeg/av_input.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/number_text.hpp"
#include "ffmpeg/runner.hpp"
#include "text/utf8.hpp"

namespace zn::preview {

namespace fs = std::filesystem;

std::string preview_seg_stem(const fs::path& clip) {
    // A path like "dir/" has no file name, so no directory name comes back.
    if (!clip.has_filename()) return "";
    std::string stem = text::path_to_text(clip.stem());
    while (stem.starts_with("weld_")) stem.erase(0, 5);
    return stem;
}

ffmpeg::Args fragment_args(const fs::path& clip, const fs::path& output, bool clip_has_sound, double seconds) {
    ffmpeg::Args a = {"-y", "-i", clip.string()};
    if (clip_has_sound) {
        // apad makes the sound endless and -shortest stops the output at the picture's end.
        a.insert(a.end(), {"-map", "0:v:0", "-map", "0:a:0", "-af", "apad", "-shortest"});
    } else {
        // Options before the second -i bind to that input, so the silence source is cut to
        // `seconds`; it is mapped as the only sound track.
        a.insert(a.end(), {"-f", "lavfi", "-t", ffmpeg::seconds_text(seconds), "-i", "anullsrc=r=44100:cl=stereo",
                           "-map", "0:v:0", "-map", "1:a:0"});
    }
    a.insert(a.end(), {"-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-movflags",
                       "frag_keyframe+delay_moov+default_base_moof", "-f", "mp4", output.string()});
    return a;
}

Status remux_fragmented_mp4(const fs::path& clip, const fs::path& output, const fs::path& part, double seconds) {
    auto layout = ZN_TRY(ffmpeg::read_source_layout(clip));
    Status run = ffmpeg::run_ffmpeg(fragment_args(clip, part, layout.has_sound, seconds));
    std::error_code ec;
    // The rename happens only after a successful run, so `output` never holds a partial file.
    if (run) fs::rename(part, output, ec);
    if (!run || ec) fs::remove(part, ec);
    if (!run) return run;
    if (ec) return fail(AppError::Io(ec));
    return {};
}

Result<double> fragment_extent(const fs::path& segment) {
    auto layout = ZN_TRY(ffmpeg::read_source_layout(segment));
    if (!layout.has_video || !layout.has_sound)
        return fail(AppError::Ffmpeg(text::path_to_text(segment) + " 缺少画面或声音"));
    return ffmpeg::read_media_span(segment);
}

std::string media_type_string(unsigned profile, unsigned level) {
    // Profile 100 with level 40 gives avc1.640028.
    return fmt::format("video/mp4; codecs=\"avc1.{:02x}00{:02x},mp4a.40.2\"", profile & 0xffu, level & 0xffu);
}

std::string codec_string_from_probe(const nlohmann::json& doc) {
    // This value stands in for a missing document, stream or field. It is static because the
    // lambda below returns references to it.
    static const nlohmann::json none;
    const nlohmann::json* stream = &none;
    if (doc.is_object()) {
        auto it = doc.find("streams");
        if (it != doc.end() && it->is_array() && !it->empty()) stream = &(*it)[0];
    }
    auto field = [&](const char* key) -> const nlohmann::json& {
        if (!stream->is_object()) return none;
        auto it = stream->find(key);
        return it == stream->end() ? none : *it;
    };
    const auto& p = field("profile");
    // A missing profile, or a name not matched below such as "High 10", counts as High (100).
    std::string profile = p.is_string() ? p.get<std::string>() : "High";
    unsigned profile_number = 100;
    if (profile == "Main") profile_number = 77;
    else if (profile == "Baseline" || profile == "Constrained Baseline") profile_number = 66;

    const auto& l = field("level");
    std::int64_t level = 40;
    if (l.is_number_unsigned()) {
        auto u = l.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) level = static_cast<std::int64_t>(u);
    } else if (l.is_number_integer()) {
        level = l.get<std::int64_t>();
    }
    // Levels under 11, negatives included, become 10. The modulo keeps the level to one byte, so
    // 300 gives 44 (hex 2c).
    if (level < 11) level = 10;
    return media_type_string(profile_number, static_cast<unsigned>(static_cast<std::uint64_t>(level) % 256));
}

Result<std::string> read_codec_string(const fs::path& file) {
    ffmpeg::Input ctx = ZN_TRY(ffmpeg::open_input(file, true));
    // The object is built in ffprobe's shape so one parser serves both. With no picture stream the
    // defaults give avc1.640028.
    nlohmann::json stream = nlohmann::json::object();
    if (const AVStream* video = ffmpeg::first_stream(ctx.get(), AVMEDIA_TYPE_VIDEO)) {
        const AVCodecParameters* par = video->codecpar;
        if (const char* name = avcodec_profile_name(par->codec_id, par->profile)) stream["profile"] = name;
        stream["level"] = par->level;
    }
    return codec_string_from_probe({{"streams", nlohmann::json::array({stream})}});
}

}  // namespace zn::preview
