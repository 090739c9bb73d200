#pragma once
#include <string>
#include <string_view>

#include "core/records.hpp"

namespace zn {

// The model argument of the local recognition engine: the configured model
// folder when it exists, else "<models>/<size>" when it holds "model.bin",
// else the size name itself (the engine then fetches the model by name).
std::string resolve_whisper_model(std::string_view size_name);
std::string resolve_whisper_model(ModelSize size);

}  // namespace zn
