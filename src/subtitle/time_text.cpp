#include "subtitle/time_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace zn::subtitle {

namespace {

struct Split {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    std::int64_t fraction = 0;  // in 1/scale of a second
};

// The fraction is taken after subtracting the whole seconds and truncated,
// so 2.3 gives 29 centiseconds, as the formats have always been written.
Split split(double x, double scale) {
    if (!(x > 0)) x = 0;  // negative and NaN
    constexpr double max_whole = 9223372036854774784.0;  // largest double below 2^63
    double whole = std::min(std::trunc(x), max_whole);
    auto s = static_cast<std::int64_t>(whole);
    double frac = std::trunc((x - whole) * scale);
    // Only reachable for values beyond the 64-bit range.
    frac = std::clamp(frac, 0.0, scale - 1);
    return {s / 3600, (s % 3600) / 60, s % 60, static_cast<std::int64_t>(frac)};
}

std::string ass_text(const Split& t) {
    return fmt::format("{}:{:02}:{:02}.{:02}", t.hours, t.minutes, t.seconds, t.fraction);
}

}  // namespace

std::string ass_time(double seconds) { return ass_text(split(seconds, 100)); }

std::string ass_time_centiseconds(std::int64_t cs) {
    cs = std::max<std::int64_t>(cs, 0);
    return ass_text({cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100});
}

std::string srt_time(double seconds) {
    auto t = split(seconds, 1000);
    return fmt::format("{:02}:{:02}:{:02},{:03}", t.hours, t.minutes, t.seconds, t.fraction);
}

}  // namespace zn::subtitle
