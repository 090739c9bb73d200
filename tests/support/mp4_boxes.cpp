/*
 * Splits an MP4 byte string into boxes and walks only the nested boxes the layout needs. `boxes`
 * reads one level of size and type headers into views over the parent's bytes, and `child` picks
 * the first box of a given type. read_mp4_layout goes from the top level into moov (tracks and
 * mvex) and into moof (traf and tfhd) by calling `boxes` again on each body. A size that runs past
 * its parent throws std::runtime_error.
 */
#include "support/mp4_boxes.hpp"

#include <stdexcept>
#include <string_view>

#include "support/scratch.hpp"

namespace zn::test {

namespace {

// A body is a view into the parent's bytes just after the header, so it is valid only while those
// bytes live.
struct Box {
    std::string type;
    std::string_view body;
};

// Reads n bytes as a big-endian number; for example, bytes 00 00 01 0A give 266. A range past the
// end throws, which is how a cut-short header is reported.
std::uint64_t be(std::string_view s, std::size_t at, std::size_t n) {
    if (at + n > s.size()) throw std::runtime_error("box runs past its parent");
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::vector<Box> boxes(std::string_view data) {
    std::vector<Box> out;
    std::size_t at = 0;
    while (at < data.size()) {
        std::uint64_t size = be(data, at, 4);
        std::string type(data.substr(at + 4, 4));
        std::size_t header = 8;
        // A size of 1 means a 64-bit size follows the type, so the header grows from 8 to 16
        // bytes.
        if (size == 1) {
            size = be(data, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            // A size of 0 means the box runs to the end of its parent.
            size = data.size() - at;
        }
        // Keeps the body length non-negative and inside the data. For example, a size of 4 is
        // smaller than the 8-byte header and throws.
        if (size < header || at + size > data.size()) throw std::runtime_error("bad size of box " + type);
        out.push_back({type, data.substr(at + header, size - header)});
        // Because size is at least the header length, `at` always moves forward and the loop ends.
        at += size;
    }
    return out;
}

// Returns the first box of that type in list order, or nullptr when there is none.
const Box* child(const std::vector<Box>& list, std::string_view type) {
    for (const auto& b : list)
        if (b.type == type) return &b;
    return nullptr;
}

// moov/trak/mdia -> handler type and the first sample entry's type.
Mp4Track read_track(std::string_view trak) {
    // Both fields stay empty when a box on the path is missing.
    Mp4Track t;
    auto mdia = child(boxes(trak), "mdia");
    if (!mdia) return t;
    auto parts = boxes(mdia->body);
    // The hdlr body has 4 bytes of version and flags and 4 more bytes before the handler type,
    // which sits at offset 8.
    if (auto hdlr = child(parts, "hdlr")) t.handler = std::string(hdlr->body.substr(8, 4));
    // After the stsd's 4 bytes of version and flags and 4 bytes of entry count, the first entry's
    // size and type follow, so its type is at offset 12. The 16-byte check makes sure those bytes
    // exist.
    if (auto minf = child(parts, "minf"))
        if (auto stbl = child(boxes(minf->body), "stbl"))
            if (auto stsd = child(boxes(stbl->body), "stsd"))
                if (stsd->body.size() >= 16) t.sample_entry = std::string(stsd->body.substr(12, 4));
    return t;
}

}  // namespace

// `data` is held for the whole call because every Box body is a view into it.
Mp4Layout read_mp4_layout(const std::filesystem::path& file) {
    const std::string data = read_file(file);
    Mp4Layout layout;
    auto top = boxes(data);
    // The loop uses an index so that a moof can look at the box after it.
    for (std::size_t i = 0; i < top.size(); ++i) {
        const Box& b = top[i];
        layout.top.push_back(b.type);
        if (b.type == "moov") {
            for (const auto& c : boxes(b.body)) {
                if (c.type == "trak") layout.tracks.push_back(read_track(c.body));
                if (c.type == "mvex") layout.has_mvex = true;
            }
        }
        if (b.type == "moof") {
            // A moof counts as a fragment only when an mdat comes right after it. Its trafs are
            // counted either way.
            if (i + 1 < top.size() && top[i + 1].type == "mdat") ++layout.fragments;
            for (const auto& traf : boxes(b.body)) {
                if (traf.type != "traf") continue;
                ++layout.fragment_tracks;
                // The tfhd flags are the three bytes after its version byte. Bit 0x020000 is the
                // default-base-is-moof flag that the header counts.
                if (auto tfhd = child(boxes(traf.body), "tfhd"); tfhd && (be(tfhd->body, 1, 3) & 0x020000))
                    ++layout.base_is_moof_tracks;
            }
        }
    }
    return layout;
}

}  // namespace zn::test
