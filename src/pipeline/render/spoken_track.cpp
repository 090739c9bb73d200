#include "pipeline/render/spoken_track.hpp"

#include <string>

#include <fmt/format.h>

#include "ffmpeg/concat.hpp"
#include "fs/file_stamp.hpp"
#include "fs/state_file.hpp"
#include "pipeline/work/work_folder.hpp"
#include "pipeline/render/owned_outputs.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMemoFile = "spoken_track.txt";

// What the track is made of: each speech file as it is now (a line spoken
// again replaces its file under the same name). Empty when one cannot be read.
std::string speech_key(const std::vector<fs::path>& speech, const fs::path& target) {
    std::string text = target.native() + "\n";
    for (const auto& p : speech) {
        auto st = zn::fs::file_stamp(p);
        if (!st) return {};
        text += fmt::format("{}\t{}\t{}\t{}\t{}\n", st->path, st->dev, st->ino, st->size, st->mtime_ns);
    }
    return md5_hex(text);
}

// "<speech key> <digest of the track written from it>".
std::string memo_text(const std::string& key, const std::string& digest) { return key + " " + digest; }

bool still_in_place(const std::string& key, const fs::path& target, const fs::path& work) {
    if (key.empty()) return false;
    auto memo = zn::fs::read_bytes(work / kMemoFile);
    if (!memo) return false;
    auto digest = file_md5(target);
    return digest && *memo == memo_text(key, *digest);
}

}  // namespace

void write_spoken_track(const std::vector<fs::path>& speech, const fs::path& temp, const fs::path& target,
                        const fs::path& work) {
    if (speech.empty()) return;
    const std::string key = speech_key(speech, target);
    if (still_in_place(key, target, work)) return;
    const fs::path joined = temp / target.filename();
    if (!ffmpeg::concat_audio(speech, joined)) return;
    auto placed = place_output(joined, target, work);
    if (!placed || *placed != Placed::Written || key.empty()) return;
    // A memo that cannot be written only costs the next run the encoding.
    if (auto digest = file_md5(target)) (void)zn::fs::write_replace(work / kMemoFile, memo_text(key, *digest), std::nullopt);
}

}  // namespace zn::pipeline
