/*
 * Finds each HH:MM:SS,mmm --> HH:MM:SS,mmm timing with a regex and turns both ends into seconds.
 */
#include "support/srt_cues.hpp"

#include <regex>

namespace zn::test {

std::vector<std::pair<double, double>> srt_cues(const std::string& srt) {
    std::vector<std::pair<double, double>> out;
    static const std::regex re(R"((\d\d):(\d\d):(\d\d),(\d\d\d) --> (\d\d):(\d\d):(\d\d),(\d\d\d))");
    auto at = [](const std::smatch& m, int i) {
        // For example, 01:02:03,450 gives 3600 + 120 + 3 + 0.45 = 3723.45.
        return std::stoi(m[i]) * 3600 + std::stoi(m[i + 1]) * 60 + std::stoi(m[i + 2]) + std::stoi(m[i + 3]) / 1000.0;
    };
    // Timings not in this exact two-digit form are skipped without error.
    for (auto it = std::sregex_iterator(srt.begin(), srt.end(), re); it != std::sregex_iterator(); ++it)
        out.emplace_back(at(*it, 1), at(*it, 5));
    return out;
}

}  // namespace zn::test
