#include "pipeline/plan/new_times.hpp"

#include <nlohmann/json.hpp>

#include "fs/state_file.hpp"
#include "json/json_write.hpp"
#include "pipeline/work/work_folder.hpp"

namespace zn::pipeline {

std::vector<NewTime> compute_new_times(const std::vector<KeptSpan>& spans, double& cursor) {
    std::vector<NewTime> out;
    out.reserve(spans.size());
    for (const auto& s : spans) {
        double new_start = cursor;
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

void write_new_times_file(const std::filesystem::path& video, std::string_view mode, const std::vector<NewTime>& times) {
    const std::string text = write_new_times_json(times);
    auto dir = work_dir_for(video) / SUBS_DIR;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Renders of one video at once may write the file together: each through a name of its own.
    const auto file = dir / new_times_name(mode);
    const auto partial = partial_beside(file);
    if (zn::fs::write_bytes(partial, text)) std::filesystem::rename(partial, file, ec);
    if (ec) std::filesystem::remove(partial, ec);
}

void write_new_times(const std::filesystem::path& video, std::string_view mode, const std::vector<KeptSpan>& spans) {
    double cursor = 0.0;
    write_new_times_file(video, mode, compute_new_times(spans, cursor));
}

}  // namespace zn::pipeline
