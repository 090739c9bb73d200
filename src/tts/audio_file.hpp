#pragma once
// What every synthesis branch shares at its end: temporary raw-audio names
// and the conversion of the provider's audio into the output MP3.
#include <cstdint>
#include <filesystem>

#include "core/error.hpp"

namespace zn::tts {

namespace fs = std::filesystem;

// Nanoseconds since the Unix epoch; 0 when the clock is earlier.
std::uint64_t unix_nanos();
// A process-wide counter (from 0) that keeps temporary names of concurrent
// syntheses apart within the same clock reading.
std::uint64_t next_temp_serial();

// A hidden sibling of `out` that no other writer in this or another process
// uses: ".{name}.{pid}-{serial}.part.mp3".
fs::path partial_sibling(const fs::path& out);

// Converts the raw audio into the 32 kHz mono MP3 at `out` and removes the raw
// file whatever happens. The conversion writes a hidden sibling of `out` that is
// renamed into place only once complete, so a synthesis cut short never
// leaves a half-written file under the name callers cache and trust.
Status finish_audio(const fs::path& raw, const fs::path& out);

}  // namespace zn::tts
