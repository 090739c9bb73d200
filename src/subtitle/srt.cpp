/*
 * Writes timed subtitle lines as SRT. srt_text numbers the blocks from 1 and stamps them with
 * srt_time, and write_srt writes that text to a file, turning an open or write failure into an I/O
 * error.
 */
#include "subtitle/srt.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "fs/disk_space.hpp"
#include "subtitle/time_text.hpp"

namespace zn::subtitle {

std::string srt_text(const std::vector<SubLine>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        // A separator before every block except the first leaves exactly one empty line between
        // blocks.
        if (i > 0) out += '\n';
        out += fmt::format("{}\n{} --> {}\n{}\n", i + 1, srt_time(l.start), srt_time(l.end), l.text);
    }
    return out;
}

Status write_srt(const std::vector<SubLine>& lines, const std::filesystem::path& path) {
    std::string text = srt_text(lines);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The stream may fail without setting errno, so EIO stands in for 0.
    if (!out) return fail(zn::fs::io_failure(std::error_code(errno ? errno : EIO, std::generic_category()), path));
    // Clears a stale errno so it is not reported for this write.
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes, so buffered write failures show only after this.
    out.close();
    if (!out) return fail(zn::fs::io_failure(std::error_code(errno ? errno : EIO, std::generic_category()), path));
    return {};
}

}  // namespace zn::subtitle
