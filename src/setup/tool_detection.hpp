#pragma once
// Which external tools are present: ffmpeg with ffprobe, the local
// recognition engine and its model. Detection never fails: whatever cannot be
// found is reported as not found.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ffmpeg/discovery.hpp"

namespace zn::setup {

struct ToolStatus {
    bool found = false;
    std::optional<std::string> path;  // a path, or for the model a descriptive text
    std::optional<std::string> kind;  // the engine only: "python" or "frozen"
    bool operator==(const ToolStatus&) const = default;
};

struct EnvStatus {
    ToolStatus ffmpeg;
    ToolStatus whisper;
    ToolStatus model;
    bool operator==(const EnvStatus&) const = default;
};

// Detects everything for the model size ("small", "medium", "large-v3").
// `search` replaces the usual program folders (tests keep the machine's own
// tools out); configured paths, the data folder and PATH are searched as usual.
EnvStatus detect_tools(std::string_view model_size, const ffmpeg::ToolSearch& search = {});

// The JSON answer: {"ffmpeg":{...},"whisper":{...},"model":{...}}, each with
// "found", "path", "kind" (null when absent).
nlohmann::ordered_json env_status_json(const EnvStatus& status);

}  // namespace zn::setup
