/*
 * Parses what the media server receives without touching a socket: the request head, the secret
 * and path inside a target, one byte range and the content type. Each parser answers nullopt or a
 * fallback variant instead of throwing, so the server can map bad input straight to a status.
 */
#include "shell/media_request.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "text/digest.hpp"

namespace zn::shell {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Accepts only a string made wholly of decimal digits; a sign, an inner space or a value beyond 64
// bits gives nullopt.
std::optional<std::uint64_t> read_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<MediaRequest> parse_request_head(std::string_view head) {
    auto eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    // Splitting at the first and the last space keeps any space inside the target; a line with a
    // single space leaves sp2 equal to sp1 and is rejected.
    auto sp1 = line.find(' ');
    auto sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return std::nullopt;
    MediaRequest req;
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    std::string_view version = line.substr(sp2 + 1);
    if (!version.starts_with("HTTP/1.") || req.method.empty() || !req.target.starts_with('/')) return std::nullopt;
    // HTTP/1.0 defaults to closing; a later Connection header overrides this, and of repeated
    // headers the last one wins.
    req.keep_alive = version != "HTTP/1.0";
    while (eol != std::string_view::npos) {
        head.remove_prefix(eol + 2);
        eol = head.find("\r\n");
        std::string_view h = head.substr(0, eol);
        if (h.empty()) break;
        auto colon = h.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        std::string name = lower(trim(h.substr(0, colon)));
        std::string_view value = trim(h.substr(colon + 1));
        if (name == "range") req.range = std::string(value);
        else if (name == "origin") req.origin = std::string(value);
        else if (name == "connection") req.keep_alive = lower(value) != "close";
    }
    return req;
}

std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = text::hex_digit_value(s[i + 1]), lo = text::hex_digit_value(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so both a literal NUL and "%00" are refused.
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

std::optional<std::filesystem::path> media_target_path(std::string_view target, std::string_view secret) {
    // Example: "/abc/home/u/a%20b.mp4?t=1" with secret "abc" gives "/home/u/a b.mp4"; the decoded
    // part keeps the slash that ended the secret, so the path comes out absolute.
    target = target.substr(0, target.find('?'));
    if (!target.starts_with('/')) return std::nullopt;
    target.remove_prefix(1);
    auto slash = target.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view given = target.substr(0, slash);
    // Constant time over the secret's length, so the answer's timing tells nothing about it.
    unsigned diff = given.size() == secret.size() ? 0u : 1u;
    // The loop always runs over the secret's length, padding a shorter given part with zero bytes;
    // a length mismatch is already folded into diff.
    for (std::size_t i = 0; i < secret.size(); ++i)
        diff |= static_cast<unsigned char>(secret[i]) ^ static_cast<unsigned char>(i < given.size() ? given[i] : 0);
    if (diff != 0) return std::nullopt;
    auto path = percent_decode(target.substr(slash));
    if (!path || !path->starts_with('/')) return std::nullopt;
    return std::filesystem::path(*path);
}

// For a 1000-byte file: "bytes=100-" and "bytes=100-5000" give 100-999, "bytes=-200" gives
// 800-999, "bytes=1000-" is unsatisfiable, and "bytes=500-100" or a list with a comma falls back
// to the whole file.
std::variant<WholeFile, ByteRange, Unsatisfiable> parse_range(std::string_view header, std::uint64_t size) {
    header = trim(header);
    if (!header.starts_with("bytes=")) return WholeFile{};
    std::string_view spec = trim(header.substr(6));
    if (spec.find(',') != std::string_view::npos) return WholeFile{};
    auto dash = spec.find('-');
    if (dash == std::string_view::npos) return WholeFile{};
    auto first = read_number(trim(spec.substr(0, dash)));
    auto last = read_number(trim(spec.substr(dash + 1)));
    if (!first) {
        // "-N": the last N bytes.
        if (!last) return WholeFile{};
        // "-0" asks for no bytes, and an empty file has none to give.
        if (*last == 0 || size == 0) return Unsatisfiable{};
        std::uint64_t n = std::min(*last, size);
        return ByteRange{size - n, size - 1};
    }
    // A last part that is present but not a number, as in "bytes=5-x", drops the header instead of
    // reading it as open-ended.
    if (!trim(spec.substr(dash + 1)).empty() && !last) return WholeFile{};
    if (last && *last < *first) return WholeFile{};
    if (*first >= size) return Unsatisfiable{};
    return ByteRange{*first, last ? std::min(*last, size - 1) : size - 1};
}

std::string_view media_content_type(const std::filesystem::path& file) {
    static const std::map<std::string, std::string_view, std::less<>> types = {
        {".mp4", "video/mp4"},        {".m4v", "video/mp4"},         {".mov", "video/quicktime"},
        {".mkv", "video/x-matroska"}, {".webm", "video/webm"},       {".avi", "video/x-msvideo"},
        {".flv", "video/x-flv"},      {".m4s", "video/iso.segment"}, {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},        {".m4a", "audio/mp4"},         {".aac", "audio/aac"},
        {".ogg", "audio/ogg"},        {".opus", "audio/ogg"},        {".flac", "audio/flac"},
        {".png", "image/png"},        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
        {".srt", "text/plain; charset=utf-8"},
    };
    // The extension keeps its dot and is lowercased, so "A.MP4" finds ".mp4"; any extension not
    // listed gets octet-stream.
    auto it = types.find(lower(file.extension().string()));
    return it == types.end() ? std::string_view("application/octet-stream") : it->second;
}

}  // namespace zn::shell
