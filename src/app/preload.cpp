#include "app/preload.hpp"

#include "asr/engine_search.hpp"
#include "asr/local.hpp"
#include "config_store/store.hpp"
#include "logging.hpp"
#include "pipeline/phase1_steps.hpp"

namespace zn::app {

void preload_whisper_on_start() {
    if (asr::locate_whisper_engine().kind == asr::WhisperEngine::Kind::Missing) return;
    auto cfg = load_app_config();
    if (!cfg) return;
    if (auto r = asr::preload_sidecar(pipeline::model_size_name(cfg->whisper.model_size)); !r)
        logging::warn("zentrik_lib", "whisper 预载失败（首次处理时再加载）", {{"error", app_error_text(r.error())}});
}

}  // namespace zn::app
