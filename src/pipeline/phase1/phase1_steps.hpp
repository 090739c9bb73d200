#pragma once
// The pure rules of phase 1: which recogniser runs, the line width limit, and
// the timing touches after sentence building.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"

namespace zn::pipeline {

enum class AsrEngine { Aliyun, Volcano, Local };

// The recogniser for the configured provider text ("aliyun", "volcano", empty
// or anything else) and the keys at hand. Never fails: local is the fall-back.
AsrEngine choose_asr_engine(std::string_view asr_provider, bool cloud_asr, bool has_aliyun_key,
                            bool has_volcano_key);

// "small", "medium" or "large-v3".
std::string_view model_size_name(ModelSize size);

// The recognition cache label: "aliyun-paraformer", "volcano-bigasr" or the model size name.
std::string_view engine_cache_label(AsrEngine engine, ModelSize size);

// The step-2 progress message of each engine.
std::string_view engine_progress_message(AsrEngine engine);

// Width × 0.8 ÷ font size (0 counts as 1), truncated, at least 8.
std::size_t max_chars_for(std::uint32_t width, std::uint32_t font_size);

// Each gap between neighbours: under 1 s it is closed (the line ends where the
// next starts), otherwise the line grows by 1 s. Overlaps stay as they are.
void close_gaps(std::vector<SubLine>& lines);

// The last line ends 1 s later, but not after the video's end. Answers the new end.
double extend_tail(std::vector<SubLine>& lines, double duration);

// Reads the configuration file afresh for the raw keys phase 1 consults:
// `asr_provider` when it is a JSON string (else empty), `cloud_asr` when it is
// a JSON boolean (else false). An unreadable file gives both defaults.
std::string read_asr_provider_text();
bool read_cloud_asr_flag();

}  // namespace zn::pipeline
