#pragma once
// The pieces of the render with the speaker's own voice, planned without
// touching a file: one per kept row that is long enough, with its cache key,
// its cache file name and how it is cut. The final render and the preview
// build the same pieces under the same names.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/piece_args.hpp"
#include "core/records.hpp"

namespace zn::pipeline {

// The cache key text of one original-voice piece (hashed into "orig_{md5}.mp4").
// `picture` is "|v2" or "|v2|b{burn}|st{fingerprint}".
std::string orig_piece_key(const std::string& video_md5, const TimelineItem& row, double speed, bool denoise_part,
                           const std::string& picture);

// What every piece of one render shares.
struct OrigPieceSettings {
    std::string video_md5;      // empty when the video could not be hashed
    std::string style_fp;       // style fingerprint
    bool burn_subs = false;
    bool denoise_output = false;
};

struct OrigPiece {
    std::size_t k = 0;        // position among the kept rows
    double start = 0.0;
    double length = 0.0;      // end - start
    double speed = 1.0;       // the clamped gap speed (1 for subtitle rows); enters the key
    bool is_gap = false;
    bool changed = false;     // a gap played faster or slower
    bool silent = false;      // muted, or a changed gap
    bool has_text = false;
    bool burn = false;        // the row's text is burnt into the picture
    std::string key;          // cache key text
    std::string file_name;    // "orig_{md5(key)}.mp4"
    bool operator==(const OrigPiece&) const = default;
};

// A row too short to be a piece (0.02 s or less) gives none.
std::optional<OrigPiece> plan_orig_piece(const TimelineItem& row, std::size_t k, const OrigPieceSettings& settings);

// How the piece is cut: its own sound (denoised when asked) or silence, the
// picture re-timed when the gap's speed changed, the given subtitle file burnt in.
ffmpeg::PieceCut orig_piece_cut(const OrigPiece& piece, const OrigPieceSettings& settings, ffmpeg::FrameRate rate,
                                const std::optional<std::filesystem::path>& subtitle,
                                const std::filesystem::path& output);

}  // namespace zn::pipeline
