#include "ffmpeg/filter_escape.hpp"

#include <string_view>

namespace zn::ffmpeg {

namespace {

// Both levels read a value with the same tokenizer: a backslash takes the next
// character literally, quotes group, and blanks at either end are dropped.
std::string backslash_escape(std::string_view s, std::string_view specials) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char c : s) {
        if (specials.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

constexpr std::string_view kOptionSpecials = "\\':= \t\n\r";
constexpr std::string_view kGraphSpecials = "\\'[],; \t\n\r";

}  // namespace

std::string escape_filter_path(const std::filesystem::path& path) {
    return backslash_escape(backslash_escape(path.string(), kOptionSpecials), kGraphSpecials);
}

}  // namespace zn::ffmpeg
