/*
 * Asks the recognition engine to load a model ahead of use, and turns any failure, whether
 * returned or thrown, into a single warning line.
 */
#include "app/preload.hpp"

#include <string>

#include "asr/engine_search.hpp"
#include "asr/local.hpp"
#include "config_store/store.hpp"
#include "logging/log.hpp"
#include "pipeline/phase1/phase1_steps.hpp"
#include "core/stray_exception.hpp"

namespace zn::app {

void preload_model(ModelSize size, std::string_view target, std::string_view warning) {
    std::string failure;
    auto stray = catch_stray([&] {
        if (auto r = asr::preload_sidecar(pipeline::model_size_name(size)); !r) failure = app_error_text(r.error());
    });
    // An exception caught on the way replaces any returned error text.
    if (stray) failure = stray_text(stray);
    if (!failure.empty()) logging::warn(target, warning, {{"error", failure}});
}

void preload_whisper_on_start() {
    // With no engine found, or no configuration that loads, nothing is tried and nothing is
    // logged.
    if (asr::locate_whisper_engine().kind == asr::WhisperEngine::Kind::Missing) return;
    auto cfg = load_app_config();
    if (!cfg) return;
    preload_model(cfg->whisper.model_size, "zentrik_lib", "whisper 预载失败（首次处理时再加载）");
}

}  // namespace zn::app
