#include "tts/audio_file.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include "ffmpeg/operations.hpp"

namespace zn::tts {

std::uint64_t unix_nanos() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

std::uint64_t next_temp_serial() {
    static std::atomic<std::uint64_t> serial{0};
    return serial.fetch_add(1);
}

fs::path partial_sibling(const fs::path& out) {
    fs::path partial = out.parent_path() / ".";
    partial += out.filename();
    partial += fmt::format(".{}-{}.part.mp3", ::getpid(), next_temp_serial());
    return partial;
}

Status finish_audio(const fs::path& raw, const fs::path& out) {
    const fs::path partial = partial_sibling(out);
    auto converted = ffmpeg::normalize_to_mp3(raw, partial);
    std::error_code ignored;
    fs::remove(raw, ignored);
    if (!converted) {
        fs::remove(partial, ignored);
        return converted;
    }
    std::error_code ec;
    fs::rename(partial, out, ec);
    if (ec) {
        fs::remove(partial, ignored);
        return fail(AppError::Io(ec));
    }
    return {};
}

}  // namespace zn::tts
