/*
 * Turns a tool's standard error and argument list into the short texts of a failed run.
 * read_diagnostics splits the bytes at either line break, takes out the level marks and collects
 * the error-level lines. failure_lines prefers those lines and otherwise falls back to the last
 * non-blank lines of the unmarked text. diagnostic_tail caps that at eight lines and a length, and
 * exit_failure_text joins it with the exit code and an escaped argument list.
 */
#include "ffmpeg/failure_text.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace zn::ffmpeg {

namespace {

constexpr std::size_t kTailLines = 8;
constexpr std::size_t kTailBytes = 1200;

// Control, line/paragraph separators and invisible format characters.
bool non_printing(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

// The first n scalar values of a valid UTF-8 text.
std::string first_scalars(const std::string& s, std::size_t n) {
    // Counts lead bytes and steps over continuation bytes (10xxxxxx), so the cut never splits a
    // character: "é中a" with n 2 keeps the first five bytes.
    std::size_t i = 0;
    for (std::size_t count = 0; i < s.size() && count < n; ++count) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

}  // namespace

// The views point into `text`, which must outlive them. Inner empty lines stay: "a\r\n\nb\n" gives
// "a", "" and "b", and nothing after the final break.
std::vector<std::string_view> diagnostic_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

namespace {

// Only these three count as errors; the other levels are still recognized so that their marks are
// taken out of the text too.
constexpr std::string_view kErrorLevels[] = {"panic", "fatal", "error"};
constexpr std::string_view kOtherLevels[] = {"quiet", "warning", "info", "verbose", "debug", "trace"};

// The level of a line marked "[context @ 0x…] [level] text" or "[level] text",
// and where its mark starts and ends; none when the line carries no mark.
struct LevelMark {
    std::string_view level;
    std::size_t from = 0;
    std::size_t to = 0;
};

std::optional<LevelMark> level_mark(std::string_view line) {
    std::size_t at = 0;
    if (line.starts_with('[')) {
        auto close = line.find("] ");
        // A leading bracket is skipped as context only when it holds " @ ". So "[x] [error] y" has
        // no mark at all, because "x" is not a known level.
        if (close != std::string_view::npos && line.substr(0, close).find(" @ ") != std::string_view::npos)
            at = close + 2;
    }
    std::string_view rest = line.substr(at);
    if (!rest.starts_with('[')) return std::nullopt;
    auto close = rest.find("] ");
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view level = rest.substr(1, close - 1);
    auto known = [&](const auto& levels) {
        return std::find(std::begin(levels), std::end(levels), level) != std::end(levels);
    };
    if (!known(kErrorLevels) && !known(kOtherLevels)) return std::nullopt;
    // Only the level mark is cut out and the context stays: "[aac @ 0x1] [error] x" becomes "[aac
    // @ 0x1] x".
    return LevelMark{level, at, at + close + 2};
}

bool error_level(std::string_view level) {
    return std::find(std::begin(kErrorLevels), std::end(kErrorLevels), level) != std::end(kErrorLevels);
}

std::string join_last(const std::vector<std::string_view>& lines, std::size_t count) {
    // A count of 0 gives an empty text; a count above the number of lines joins every line.
    std::size_t from = lines.size() > count ? lines.size() - count : 0;
    std::string joined;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (i > from) joined += " / ";
        joined += lines[i];
    }
    return joined;
}

}  // namespace

Diagnostics read_diagnostics(std::string_view stderr_bytes) {
    // The bytes are made valid UTF-8 first, so the error lines and the text can later be cut on
    // whole characters.
    const std::string text = text::to_valid_utf8(stderr_bytes);
    Diagnostics d;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        auto mark = level_mark(line);
        std::string plain(line);
        if (mark) plain.erase(mark->from, mark->to - mark->from);
        // A blank error line is dropped, and a repeat is dropped only when it equals the line kept
        // just before it: A, A, B, A keeps A, B, A.
        if (mark && error_level(mark->level) && !text::trim_unicode_ws(plain).empty() &&
            (d.errors.empty() || d.errors.back() != plain))
            d.errors.push_back(plain);
        d.text += plain;
        if (end == std::string_view::npos) break;
        // The separator itself is copied, so d.text keeps the original breaks, and
        // diagnostic_lines later splits it at "\n" only.
        d.text += rest[end];
        rest.remove_prefix(end + 1);
    }
    return d;
}

std::string failure_lines(std::string_view stderr_bytes, std::size_t count) {
    const Diagnostics d = read_diagnostics(stderr_bytes);
    // The views point into d.errors, which lives until join_last has made its own copy.
    if (!d.errors.empty()) return join_last({d.errors.begin(), d.errors.end()}, count);
    std::vector<std::string_view> kept;
    for (auto line : diagnostic_lines(d.text))
        if (!text::trim_unicode_ws(line).empty()) kept.push_back(line);
    return join_last(kept, count);
}

std::string diagnostic_tail(std::string_view stderr_bytes) {
    std::string joined = failure_lines(stderr_bytes, kTailLines);
    // The test counts bytes and the cut counts characters: 1,500 bytes of ASCII keep their first
    // 1,200 and gain " …".
    if (joined.size() > kTailBytes) return first_scalars(joined, kTailBytes) + " \u2026";
    return joined;
}

bool reports_disk_full(std::string_view stderr_bytes) {
    // Searches the raw bytes, level marks included, for the system's texts for a full device and
    // an exceeded quota.
    return stderr_bytes.find("No space left on device") != std::string_view::npos ||
           stderr_bytes.find("Disk quota exceeded") != std::string_view::npos;
}

std::string argv_text(const std::vector<std::string>& args) {
    std::string out = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ", ";
        out += '"';
        for (char32_t c : text::utf8_decode(args[i])) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c == '\n') {
                out += "\\n";
            } else if (non_printing(c)) {
                out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
            } else {
                text::append_utf8(out, c);
            }
        }
        out += '"';
    }
    return out + "]";
}

std::string start_failure_text(std::string_view tool, std::string_view reason, std::string_view program) {
    return fmt::format("{} 启动失败: {}（路径 {}）", tool, reason, program);
}

std::string exit_failure_text(std::string_view tool, const process::ExitStatus& status,
                              std::string_view stderr_bytes, const std::vector<std::string>& args) {
    // With no exit code the word "signal" is shown in its place.
    std::string code = status.code ? std::to_string(*status.code) : std::string("signal");
    return fmt::format("{} 退出码 {}: {} | argv={}", tool, code, diagnostic_tail(stderr_bytes), argv_text(args));
}

}  // namespace zn::ffmpeg
