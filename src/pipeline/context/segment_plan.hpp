#pragma once
// The plan of an edited timeline for a video: the pure planning, with the word
// times of the video's recognition cache for the sentences cut at punctuation.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "pipeline/plan/render_plan.hpp"

namespace zn::pipeline {

// Kept rows become pieces; subtitle rows take their texts from `lines` in order.
// Over-long sentences are cut at punctuation, with word times from the video's
// recognition cache when one exists. Never fails.
std::vector<PlanSegment> build_segment_plan(const std::filesystem::path& video, const std::vector<TimelineItem>& rows,
                                            const std::vector<SubLine>& lines, std::uint32_t max_chars,
                                            const std::string& video_md5);

}  // namespace zn::pipeline
