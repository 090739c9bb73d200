#pragma once
// Loading the recognition model ahead of the first recognition: at start-up of
// the windowed application and when the interface asks for it.
#include <string_view>

#include "config_store/app_config.hpp"

namespace zn::app {

// Has the engine load model `size`. A failed load, or an exception on the way,
// is one warning line (`target`, `warning`, the error); nothing else is
// reported. Blocks.
void preload_model(ModelSize size, std::string_view target, std::string_view warning);

// When a recognition engine is found and the configuration loads, has the
// engine load the configured model, as preload_model. Blocks; start-up runs it
// on a thread of its own.
void preload_whisper_on_start();

}  // namespace zn::app
