#pragma once
// The recognition model's load at start-up of the windowed application.
namespace zn::app {

// When a recognition engine is found and the configuration loads, has the
// engine load the configured model. A failed load is one warning line;
// nothing else is reported. Blocks; start-up runs it on a thread of its own.
void preload_whisper_on_start();

}  // namespace zn::app
