#pragma once
// Which model source is faster: a timed read of the first 2,000,001 bytes of
// each source's "model.bin".
#include <cstdint>
#include <string>
#include <vector>

#include "setup/transfer.hpp"

namespace zn::setup {

inline constexpr std::uint64_t kSpeedTestBytes = 2'000'001;

// Bytes per second read from "<source>/model.bin" with "Range: bytes=0-2000000";
// at most that many bytes are read even when the source sends more. 0 when
// the request fails, the status is not 2xx or the body cannot be read.
std::uint64_t source_score(const std::string& source, const TransferSettings& settings);

// The sources tested one after the other and ranked by score (rank_sources).
std::vector<std::string> rank_by_speed(const std::vector<std::string>& sources, const TransferSettings& settings);

}  // namespace zn::setup
