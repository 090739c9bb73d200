#pragma once
// The one-click setup: downloads what the machine lacks into the data folder
// (ffmpeg and ffprobe when they cannot be found; with local recognition the
// packaged engine when no engine is found, and the model's five files from the
// faster of two sources), reporting "setup://progress" as it goes.
#include "core/error.hpp"
#include "ffmpeg/discovery.hpp"
#include "progress/progress.hpp"
#include "setup/transfer.hpp"

namespace zn::setup {

struct SetupOptions {
    bool include_local = false;
    TransferSettings transfer = default_transfer_settings();
    // Replaces the usual program folders of the tool look-ups (tests).
    ffmpeg::ToolSearch search;
};

// Runs the whole setup; the first failing item ends it. Only one run at a
// time: a second one fails at once (both would write the same part files).
Status run_setup(const SetupOptions& options, EventSink* events);

}  // namespace zn::setup
