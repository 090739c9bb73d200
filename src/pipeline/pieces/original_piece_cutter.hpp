#pragma once
// Cuts original-voice pieces that are not in the cache yet: writes the subtitle
// file of each piece that burns its text, groups the pieces into ffmpeg runs
// and runs them (piece_builder.hpp). The final render and the preview share it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "ffmpeg/media_reader.hpp"
#include "pipeline/pieces/original_pieces.hpp"
#include "pipeline/pieces/piece_builder.hpp"

namespace zn::pipeline {

struct OrigPieceJob {
    std::size_t id = 0;            // the caller's id, passed to on_built; numbers the temporary files
    OrigPiece piece;
    std::string text;              // the subtitle burnt in when piece.burn
    std::filesystem::path output;  // the cache file
};

// What the pieces are cut from and how their subtitles look.
struct OrigPieceSource {
    std::filesystem::path video;
    ffmpeg::SourceLayout layout;  // the video's streams and picture rate
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    SubStyle style;
    OrigPieceSettings settings;
};

// The budget's runs at once, each of at most its pieces; the gate as in build_piece_batches.
Status cut_orig_pieces(const OrigPieceSource& source, const std::vector<OrigPieceJob>& jobs,
                       const std::filesystem::path& temp_dir, const CutBudget& budget, const PieceBuilt& on_built,
                       const BatchGate& gate = {});

// The length of a built piece, read from the file; its span at its speed when
// the file does not read.
double built_piece_length(const OrigPiece& piece, const std::filesystem::path& output);

}  // namespace zn::pipeline
