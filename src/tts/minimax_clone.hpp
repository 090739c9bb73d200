#pragma once
// MiniMax voice cloning: the sample is uploaded, a clone is asked for under
// a new voice id, and the voice joins the user's custom voices.
#include <string>

#include "core/error.hpp"

namespace zn::tts {

// Answers the new voice id ("clone_" and 8 hexadecimal digits). Always goes to
// the MiniMax service, whatever the synthesis source. A voice the service
// cloned is answered even when saving it into the configuration fails (that
// is logged as a warning).
Result<std::string> clone_voice_minimax(const std::string& sample_path, const std::string& name);

}  // namespace zn::tts
