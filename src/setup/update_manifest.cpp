/*
 * Reads the update manifest and compares dotted version strings numerically to build the update
 * answer. Versions split on each dot into numeric parts. Missing parts count as 0, and so does a
 * part that is not a plain number.
 */
#include "setup/update_manifest.hpp"

#include <algorithm>
#include <charconv>

#include "json/json_read.hpp"
#include "text/utf8.hpp"

namespace zn::json {

using Manifest = setup::Manifest;  // the record's name in reader messages
ZN_JSON_RECORD(Manifest);

std::span<const FieldDesc<setup::Manifest>> RecordDesc<setup::Manifest>::fields() {
    static const FieldDesc<setup::Manifest> f[] = {
        field<&setup::Manifest::version>("version", Need::Required),
        field<&setup::Manifest::notes>("notes", Need::Defaulted),
        field<&setup::Manifest::url>("url", Need::Defaulted),
    };
    return f;
}

}  // namespace zn::json

namespace zn::setup {

namespace {

// Trims Unicode whitespace and one leading '+', then accepts ASCII digits only: " 7 " gives 7,
// "+3" gives 3, and "rc1" or "" gives 0.
std::uint64_t version_piece(std::string_view raw) {
    std::string piece = text::trim_unicode_ws(raw);
    std::string_view digits = piece;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports out of range past 2^64-1, and that part then also becomes 0.
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;  // above 2^64-1
    return value;
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text) { return json::read_text<Manifest>(text); }

std::vector<std::uint64_t> parse_version_parts(std::string_view version) {
    std::vector<std::uint64_t> parts;
    // Every dot yields a part, so "1..2" gives {1, 0, 2} and "" gives {0}.
    for (;;) {
        auto dot = version.find('.');
        parts.push_back(version_piece(version.substr(0, dot)));
        if (dot == std::string_view::npos) return parts;
        version.remove_prefix(dot + 1);
    }
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
    auto a = parse_version_parts(candidate), b = parse_version_parts(current);
    // The shorter version is padded with 0, so "1.2" and "1.2.0" are equal and neither is newer,
    // while "1.10" is newer than "1.9".
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

nlohmann::ordered_json update_info_json(const Manifest& m, std::string_view current) {
    nlohmann::ordered_json o;
    o["has_update"] = is_newer_version(m.version, current);
    o["current"] = current;
    o["latest"] = m.version;
    o["notes"] = m.notes;
    // An empty manifest url is reported as "/".
    o["url"] = m.url.empty() ? "/" : m.url;
    return o;
}

}  // namespace zn::setup
