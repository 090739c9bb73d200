/*
 * Turns recognition and preload requests into calls on the resident engine, and converts its reply
 * line into words or an error.
 */
#include "asr/local.hpp"

#include "asr/sidecar.hpp"
#include "asr/words_json.hpp"
#include "config_store/whisper_model.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn::asr {

Result<std::vector<SubWord>> transcribe_local(const std::filesystem::path& wav, std::string_view size_name) {
    std::string model = resolve_whisper_model(size_name);
    Result<std::string> reply = fail(AppError::Asr(""));
    // Exceptions thrown while making the request become an Asr error instead of leaving this
    // function.
    try {
        reply = sidecar_transcribe(text::path_to_text(wav), model);
    } catch (const std::exception& e) {
        return fail(AppError::Asr(std::string("sidecar 任务 join 失败: ") + e.what()));
    }
    if (!reply) return fail(reply.error());
    // The reply still ends in its line feed, so it is trimmed before parsing.
    auto out = parse_sidecar_out(text::trim_unicode_ws(*reply));
    if (!out)
        return fail(AppError::Asr("解析 sidecar 输出失败: " + out.error().text() + "；输出前 300 字: " +
                                  text::utf8_prefix(*reply, 300)));
    // A reply that parses but carries an error field is still a failure, reported with the
    // engine's own text.
    if (out->error) return fail(AppError::Asr("faster-whisper: " + *out->error));
    logging::info(ASR_LOG_TARGET,
                  "faster-whisper sidecar: " + std::to_string(out->words.size()) + " 词（model=" +
                      std::string(size_name) + "）");
    return std::move(out->words);
}

Status preload_sidecar(std::string_view size_name) {
    std::string model = resolve_whisper_model(size_name);
    try {
        return sidecar_load_model(model);
    } catch (...) {
        return {};  // an aborted load task counts as done; the next request loads again
    }
}

}  // namespace zn::asr
