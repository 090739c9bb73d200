#pragma once
// Subtitle time stamps. Negative and not-a-number times count as 0.
#include <cstdint>
#include <string>

namespace zn::subtitle {

// "H:MM:SS.CC" (hours unpadded, centiseconds truncated): 3725.678 -> "1:02:05.67".
std::string ass_time(double seconds);

// The same of a whole number of centiseconds, exactly: 230 -> "0:00:02.30".
std::string ass_time_centiseconds(std::int64_t centiseconds);

// "HH:MM:SS,mmm" (hours at least two digits, never wrapped): 2.3 -> "00:00:02,299".
std::string srt_time(double seconds);

}  // namespace zn::subtitle
