#pragma once
// The output timing: where each kept piece of the source lands in the rendered video.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.hpp"

namespace zn::pipeline {

// One kept piece: its span in the source and its length in the output.
struct KeptSpan {
    double orig_start = 0.0;
    double orig_end = 0.0;
    double dur = 0.0;
};

// Lays the spans end to end from `cursor`, which is advanced past the last one.
std::vector<NewTime> compute_new_times(const std::vector<KeptSpan>& spans, double& cursor);

// The records as a JSON array, keys in field order.
nlohmann::ordered_json new_times_json(const std::vector<NewTime>& times);
// Its compact text ("[]" when empty).
std::string write_new_times_json(const std::vector<NewTime>& times);

}  // namespace zn::pipeline
