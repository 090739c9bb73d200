/*
 * Reads a file's picture timing with ffprobe and turns it into gtest expectations.
 * read_frame_timing parses the first video stream's time base, both rates, the duration and every
 * packet timestamp. expect_whole compares each gap between the sorted timestamps with one frame in
 * ticks. expect_constant_frame_rate adds checks of the frame count, both rate texts and a decode
 * with no complaint. A tool that cannot run, or output that will not parse, throws instead of
 * failing an expectation.
 */
#include "support/frame_timing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "process/child.hpp"
#include "support/media_fixtures.hpp"

namespace zn::test {

namespace fs = std::filesystem;

namespace {

// ffprobe may write a number as a JSON string, and a missing key reads as 0.
std::int64_t number_of(const nlohmann::json& j, const char* key) {
    if (!j.contains(key)) return 0;
    const auto& v = j[key];
    return v.is_string() ? std::strtoll(v.get<std::string>().c_str(), nullptr, 10) : v.get<std::int64_t>();
}

// "25/1" -> the reduced fraction's text; ffprobe already reduces it.
std::string rate_text(ffmpeg::FrameRate r) {
    // Euclid's algorithm leaves the greatest common divisor in a; 50/2 gives a = 2 and the text
    // "25/1".
    auto a = r.num, b = r.den;
    while (b) a = std::exchange(b, a % b);
    return std::to_string(r.num / a) + "/" + std::to_string(r.den / a);
}

}  // namespace

FrameTiming read_frame_timing(const fs::path& file) {
    auto r = process::run_capture({system_ffprobe(), "-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "packet=pts,duration:stream=time_base,r_frame_rate,avg_frame_rate,duration", "-of",
                                   "json", file.string()});
    if (!r || !r->status.success()) throw std::runtime_error("ffprobe failed on " + file.string());
    auto doc = nlohmann::json::parse(r->out);
    FrameTiming t;
    const auto& st = doc.at("streams").at(0);
    auto tb = st.at("time_base").get<std::string>();
    t.tb_num = std::stoll(tb.substr(0, tb.find('/')));
    // The time base comes as "num/den" and is split at its slash, so "1/12800" gives 1 and 12800.
    t.tb_den = std::stoll(tb.substr(tb.find('/') + 1));
    t.nominal_rate = st.value("r_frame_rate", "");
    t.average_rate = st.value("avg_frame_rate", "");
    t.seconds = std::strtod(st.value("duration", "0").c_str(), nullptr);
    for (const auto& p : doc.at("packets")) {
        t.pts.push_back(number_of(p, "pts"));
        // This is overwritten for every packet, so the value left is the last listed packet's.
        t.last_duration = number_of(p, "duration");
    }
    // Packets are listed in stored order, which differs from presentation order when pictures are
    // reordered; sorting puts the timestamps in ascending order.
    std::sort(t.pts.begin(), t.pts.end());
    return t;
}

std::string decode_complaints(const fs::path& file) {
    auto r = process::run_capture({system_ffmpeg(), "-v", "error", "-i", file.string(), "-f", "null", "-"});
    if (!r) throw std::runtime_error("ffmpeg could not start");
    return r->err;
}

namespace {

// One frame in ticks of the stream's time base.
double frame_ticks(const FrameTiming& t, ffmpeg::FrameRate rate) {
    // Ticks per frame are the frame length (den/num of the rate) divided by the time base; at 25/1
    // and 1/12800 that is 12800/25 = 512.
    return static_cast<double>(rate.den) * static_cast<double>(t.tb_den) /
           (static_cast<double>(rate.num) * static_cast<double>(t.tb_num));
}

void expect_whole(const FrameTiming& t, ffmpeg::FrameRate rate, const std::string& what) {
    // A gap needs two timestamps; on failure this ASSERT returns from this helper only.
    ASSERT_GT(t.pts.size(), 1u) << what;
    const double frame = frame_ticks(t, rate);
    std::size_t uneven = 0;
    for (std::size_t i = 1; i < t.pts.size(); ++i)
        if (std::fabs(static_cast<double>(t.pts[i] - t.pts[i - 1]) - frame) > 1.0) ++uneven;
    EXPECT_EQ(uneven, 0u) << what << ": pictures not one frame apart";
    EXPECT_LE(std::fabs(static_cast<double>(t.last_duration) - frame), 1.0) << what << ": last picture";
}

}  // namespace

void expect_whole_frames(const fs::path& file, ffmpeg::FrameRate rate, const std::string& what) {
    expect_whole(read_frame_timing(file), rate, what);
}

void expect_constant_frame_rate(const fs::path& file, ffmpeg::FrameRate rate, const std::string& what) {
    const FrameTiming t = read_frame_timing(file);
    expect_whole(t, rate, what);
    // For example, a 2 s stream at 25/1 must hold 49 to 51 pictures.
    EXPECT_NEAR(static_cast<double>(t.pts.size()), t.seconds * rate.value(), 1.0) << what << ": count vs length";
    EXPECT_EQ(t.nominal_rate, rate_text(rate)) << what;
    EXPECT_EQ(t.average_rate, rate_text(rate)) << what;
    EXPECT_EQ(decode_complaints(file), "") << what;
}

}  // namespace zn::test
