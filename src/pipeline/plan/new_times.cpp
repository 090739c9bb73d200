/*
 * compute_new_times lays kept spans end to end from the caller's cursor and leaves the cursor at
 * the end, so a further call continues the timeline; the other two functions serialize the
 * records.
 */
#include "pipeline/plan/new_times.hpp"

#include <nlohmann/json.hpp>

#include "json/json_write.hpp"

namespace zn::pipeline {

std::vector<NewTime> compute_new_times(const std::vector<KeptSpan>& spans, double& cursor) {
    std::vector<NewTime> out;
    out.reserve(spans.size());
    for (const auto& s : spans) {
        double new_start = cursor;
        // Output length is dur, not orig_end - orig_start: from cursor 5, durs 2 and 1.5 give
        // [5,7] and [7,8.5], leaving 8.5.
        double new_end = cursor + s.dur;
        out.push_back({s.orig_start, s.orig_end, new_start, new_end});
        cursor = new_end;
    }
    return out;
}

nlohmann::ordered_json new_times_json(const std::vector<NewTime>& times) {
    auto arr = nlohmann::ordered_json::array();
    for (const auto& t : times) {
        nlohmann::ordered_json o;
        o["orig_start"] = t.orig_start;
        o["orig_end"] = t.orig_end;
        o["new_start"] = t.new_start;
        o["new_end"] = t.new_end;
        arr.push_back(std::move(o));
    }
    return arr;
}

std::string write_new_times_json(const std::vector<NewTime>& times) { return json::dump(new_times_json(times)); }

}  // namespace zn::pipeline
