/*
 * Small rules for phase 1: which recogniser to use, the names and messages of each engine, the
 * line width, the timing touches after sentence building, and two configuration reads. Each
 * configuration read calls `read_config_value` afresh.
 */
#include "pipeline/phase1/phase1_steps.hpp"

#include <algorithm>
#include <optional>

#include "config_store/tool_path.hpp"
#include "json/json_read.hpp"
#include "json/records_json.hpp"

namespace zn::pipeline {

AsrEngine choose_asr_engine(std::string_view provider, bool cloud_asr, bool has_aliyun, bool has_volcano) {
    // An explicit provider whose key is missing falls back to local, never to the other cloud
    // engine.
    if (provider == "aliyun") return has_aliyun ? AsrEngine::Aliyun : AsrEngine::Local;
    if (provider == "volcano") return has_volcano ? AsrEngine::Volcano : AsrEngine::Local;
    // With no provider set, the cloud flag can select only Aliyun.
    if (provider.empty() && cloud_asr && has_aliyun) return AsrEngine::Aliyun;
    return AsrEngine::Local;
}

std::string_view model_size_name(ModelSize size) { return json::variant_name(size); }

std::string_view engine_cache_label(AsrEngine engine, ModelSize size) {
    switch (engine) {
        case AsrEngine::Aliyun: return "aliyun-paraformer";
        case AsrEngine::Volcano: return "volcano-bigasr";
        case AsrEngine::Local: break;
    }
    return model_size_name(size);
}

std::string_view engine_progress_message(AsrEngine engine) {
    switch (engine) {
        case AsrEngine::Aliyun: return "步骤 2/4: 阿里云云端识别（Paraformer，快）...";
        case AsrEngine::Volcano: return "步骤 2/4: 火山云端识别（大模型·逐字时间戳）...";
        case AsrEngine::Local: break;
    }
    return "步骤 2/4: 语音识别生成字幕 S...";
}

std::size_t max_chars_for(std::uint32_t width, std::uint32_t font_size) {
    // A font size of zero would divide by zero, so it counts as 1.
    double fs = font_size == 0 ? 1.0 : static_cast<double>(font_size);
    // For example, width 1280 and font 48 give 21.33, truncated to 21; width 300 gives 5, raised
    // to 8.
    auto chars = static_cast<std::size_t>(static_cast<double>(width) * 0.8 / fs);
    return std::max<std::size_t>(chars, 8);
}

void close_gaps(std::vector<SubLine>& lines) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        double gap = lines[i + 1].start - lines[i].end;
        // Overlaps, touching lines and NaN gaps are all skipped.
        if (!(gap > 0.0)) continue;
        // For example, a 0.4 s gap closes completely, while a 2.5 s gap shrinks to 1.5 s.
        if (gap < 1.0) lines[i].end = lines[i + 1].start;
        else lines[i].end += 1.0;
    }
}

double extend_tail(std::vector<SubLine>& lines, double duration) {
    if (lines.empty()) return 0.0;
    SubLine& last = lines.back();
    // For example, an end of 58.7 with duration 59.2 becomes 59.2.
    last.end = std::min(duration, last.end + 1.0);
    return last.end;
}

std::string read_asr_provider_text() {
    auto v = read_config_value();
    if (!v || !v->is_object()) return {};
    auto it = v->find("asr_provider");
    if (it == v->end() || !it->is_string()) return {};
    return it->get<std::string>();
}

bool read_cloud_asr_flag() {
    auto v = read_config_value();
    if (!v || !v->is_object()) return false;
    auto it = v->find("cloud_asr");
    return it != v->end() && it->is_boolean() && it->get<bool>();
}

}  // namespace zn::pipeline
