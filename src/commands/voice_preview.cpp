// preview_voice: a short sample of a voice for the user to listen to before
// choosing it. No cache: every call synthesizes anew over the last sample.
#include "commands/args.hpp"
#include "commands/voices.hpp"
#include "config_store/folders.hpp"
#include "config_store/store.hpp"
#include "text/utf8.hpp"
#include "tts/synthesize.hpp"

namespace zn::commands {

namespace {
constexpr const char* SAMPLE_TEXT = "你好 Hello，这是语音试听。";
}  // namespace

std::string safe_voice_file_id(std::string_view voice_id) {
    std::string out;
    for (char32_t c : text::utf8_decode(voice_id)) {
        bool keep = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'-';
        out += keep ? static_cast<char>(c) : '_';
    }
    return out;
}

Result<nlohmann::ordered_json> cmd_preview_voice(const Call& call) {
    VoiceSource source = ZN_TRY(parse_voice_source_arg(call, "source"));
    std::string voice_id = ZN_TRY(arg_text(call, "voiceId"));
    std::string text = ZN_TRY(arg_text(call, "text"));

    AppConfig cfg = ZN_TRY(load_app_config());
    ZN_CHECK(ensure_dirs());
    auto target = ZN_TRY(audio_previews_dir()) / ("preview_" + safe_voice_file_id(voice_id) + ".mp3");
    // A blank text gets the fixed sample; any other text is spoken as given.
    std::string sample = text::trim_unicode_ws(text).empty() ? SAMPLE_TEXT : text;
    ZN_CHECK(tts::synthesize_with_retry(source, voice_id, sample, target, cfg));
    return text::path_to_text(target);
}

}  // namespace zn::commands
