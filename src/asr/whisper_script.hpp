#pragma once
// The engine script that a Python interpreter runs as the resident
// recognition engine. It is written into the data folder before each start.
#include <string_view>

namespace zn::asr {

inline constexpr std::string_view WHISPER_SCRIPT_NAME = "whisper_sidecar.py";

// The whole script, UTF-8.
std::string_view whisper_sidecar_script();

}  // namespace zn::asr
