#pragma once
// Local recognition through the resident engine.
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace zn::asr {

// Recognises a 16 kHz mono WAV with the model of `size_name` ("small",
// "medium", "large-v3"). Blocks for the whole recognition; requests of the
// process are serialized.
Result<std::vector<SubWord>> transcribe_local(const std::filesystem::path& wav, std::string_view size_name);

// Starts the engine when needed and has it load the model of `size_name`.
// An "error" reply to the load still counts as success.
Status preload_sidecar(std::string_view size_name);

}  // namespace zn::asr
