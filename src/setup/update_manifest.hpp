#pragma once
// The version feed "/update/latest.json" and the comparison of versions.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace zn::setup {

// {"version": text (required), "notes": text, "url": text}, or the array
// [version, notes, url] with trailing elements left out. A member given twice,
// a member that is not a string, other JSON around the value, or an array of
// more than three elements is refused.
struct Manifest {
    std::string version;
    std::string notes;
    std::string url;
};

// The reader's message on failure.
Result<Manifest> parse_manifest(std::string_view text);

// One number per "."-separated piece, each trimmed of white space: an optional
// "+" then decimal digits; anything else, or a value above 2^64-1, counts as 0.
std::vector<std::uint64_t> parse_version_parts(std::string_view version);

// Compared piece by piece, a missing piece counting as 0.
bool is_newer_version(std::string_view candidate, std::string_view current);

// The answer of check_update: {"has_update","current","latest","notes","url"},
// "url" "/" when the manifest has none.
nlohmann::ordered_json update_info_json(const Manifest& m, std::string_view current);

}  // namespace zn::setup
