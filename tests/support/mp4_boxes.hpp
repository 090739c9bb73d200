#pragma once
// A small reader of MP4 boxes, enough to check a fragmented file: the order of
// the top-level boxes, the tracks of the header (handler and sample entry) and
// the flags of every fragment's track header.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zn::test {

struct Mp4Track {
    std::string handler;       // "vide", "soun", ...
    std::string sample_entry;  // "avc1", "mp4a", ...
};

struct Mp4Layout {
    std::vector<std::string> top;  // top-level box types in file order
    std::vector<Mp4Track> tracks;  // the moov's traks
    bool has_mvex = false;         // the header announces fragments
    std::size_t fragments = 0;     // moof boxes, each directly followed by an mdat
    std::size_t fragment_tracks = 0;       // traf boxes over all fragments
    std::size_t base_is_moof_tracks = 0;   // of those, tfhd with default-base-is-moof
};

// Throws std::runtime_error when the file does not parse as boxes.
Mp4Layout read_mp4_layout(const std::filesystem::path& file);

}  // namespace zn::test
