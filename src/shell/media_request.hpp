#pragma once
// The pieces of the local media server that need no socket: reading a request
// head, the file path inside a media URL, byte ranges and content types.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zn::shell {

struct MediaRequest {
    std::string method;
    std::string target;               // as sent, e.g. "/<secret>/home/u/a%20b.mp4"
    std::optional<std::string> range;  // the Range header
    std::optional<std::string> origin; // the Origin header
    bool keep_alive = true;            // HTTP/1.1 unless "Connection: close"
};

// Reads a request head (request line and headers, without the blank line).
// Nullopt for anything that is not a well-formed HTTP/1.x request.
std::optional<MediaRequest> parse_request_head(std::string_view head);

// "%XX" decoded; nullopt for a bad escape or a NUL byte.
std::optional<std::string> percent_decode(std::string_view s);

// The local path named by a target "/<secret>/<percent-encoded absolute path>"
// (a query is dropped); nullopt when the secret does not match (compared in
// constant time) or the path is not absolute.
std::optional<std::filesystem::path> media_target_path(std::string_view target, std::string_view secret);

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};
struct WholeFile {};
struct Unsatisfiable {};
// One "bytes=" range against a file of `size` bytes. A header that is not a
// single byte range is ignored (the whole file is sent).
std::variant<WholeFile, ByteRange, Unsatisfiable> parse_range(std::string_view header, std::uint64_t size);

// The content type by the file's extension (any case); octet-stream otherwise.
std::string_view media_content_type(const std::filesystem::path& file);

}  // namespace zn::shell
