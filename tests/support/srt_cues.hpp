#pragma once
// The timing lines of an SRT text, for tests that check where cues fall.
#include <string>
#include <utility>
#include <vector>

namespace zn::test {

// Every cue's (start, end) in seconds, in the order they stand.
std::vector<std::pair<double, double>> srt_cues(const std::string& srt);

}  // namespace zn::test
