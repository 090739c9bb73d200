#pragma once
// A recognition model downloaded by the model hub's own tools lives in its
// cache; the environment check counts it as present.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zn::setup {

// The cache roots, in search order, each only when its source is there:
// $HF_HOME/hub, $HF_HUB_CACHE, ~/.cache/huggingface/hub. A variable counts when
// it is set and valid UTF-8 (an empty value counts).
std::vector<std::filesystem::path> hub_cache_roots();

// "HuggingFace 缓存：<snapshot folder>" for the first snapshot (in listing
// order, root by root) of "models--Systran--faster-whisper-<size>" that holds
// "model.bin"; none when no root has one.
std::optional<std::string> find_hub_model(std::string_view model_size);

}  // namespace zn::setup
