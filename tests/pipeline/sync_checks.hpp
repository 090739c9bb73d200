#pragma once
// What the render tests check on the counting fixture: kept rows with one beep
// inside each, and at every beep of an output the picture the source showed
// at the matching moment, give or take one frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.hpp"
#include "support/media_fixtures.hpp"

namespace zn::test {

inline double beep_at(int k) { return 0.7 + 1.5 * k; }

// `beeps` kept rows of uneven length, one beep inside each, the pauses between
// them cut; a gap played at double speed after the fourth row and a muted row
// after the seventh, when there are rows after them.
inline std::vector<TimelineItem> beep_rows(int beeps) {
    std::vector<TimelineItem> rows;
    auto start = [](int k) { return 0.45 + 1.5 * k + 0.013 * k; };
    auto end = [&](int k) { return start(k) + 0.75 + 0.021 * k; };
    for (int k = 0; k < beeps; ++k) {
        rows.push_back({TimelineKind::Subtitle, start(k), end(k), "句" + std::to_string(k), true, 1.0, false, false, false});
        if (k + 1 == beeps) break;
        if (k == 3) rows.push_back({TimelineKind::Gap, end(k), start(k + 1), std::nullopt, true, 2.0, false, false, false});
        if (k == 6) rows.push_back({TimelineKind::Subtitle, end(k), start(k + 1), "静音", true, 1.0, true, false, false});
    }
    return rows;
}

// At each of the output's moments `onsets` it shows a picture that the source
// shows within one frame of the matching source moment.
inline void expect_shown(const std::filesystem::path& source, const std::filesystem::path& output,
                         const std::vector<double>& onsets, const std::vector<double>& moments, double frame) {
    // One pass over the source: the moments a frame before, then a frame after.
    std::vector<double> around;
    for (double t : moments) around.push_back(t - frame);
    for (double t : moments) around.push_back(t + frame);
    auto source_frames = frames_shown(source, around);
    auto shown = frames_shown(output, onsets);
    const std::size_t n = moments.size();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_GE(shown[i], source_frames[i]) << "beep " << i << " at " << onsets[i];
        EXPECT_LE(shown[i], source_frames[n + i]) << "beep " << i << " at " << onsets[i];
    }
}

// At every one of the source's `beeps` beeps the output shows a picture that
// the source itself shows within one frame of that beep.
inline void expect_in_sync(const std::filesystem::path& source, const std::filesystem::path& output, double frame,
                           int beeps) {
    auto heard = beep_onsets(source);
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(beeps));
    auto onsets = beep_onsets(output);
    ASSERT_EQ(onsets.size(), heard.size());
    expect_shown(source, output, onsets, heard, frame);
}

// Where in the source the output's moment `t` comes from, by the output timing
// ("new_times_*.json").
inline double source_moment(const nlohmann::json& times, double t) {
    for (const auto& p : times) {
        double a = p["new_start"].get<double>(), b = p["new_end"].get<double>();
        if (t >= a && t < b) {
            double s = p["orig_start"].get<double>(), e = p["orig_end"].get<double>();
            return s + (t - a) * (e - s) / (b - a);
        }
    }
    return -1;
}

}  // namespace zn::test
