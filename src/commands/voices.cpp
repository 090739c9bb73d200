#include "commands/voices.hpp"

#include "commands/args.hpp"
#include "commands/command_modules.hpp"
#include "config_store/store.hpp"
#include "text/utf8.hpp"

namespace zn::commands {

namespace {

// The rule a provider's own voice ids follow, and the hint shown when one does not.
struct CustomVoiceRule {
    VoiceSource source;
    std::string_view id_prefix;
    const char* bad_id_text;
};

constexpr CustomVoiceRule VOLCANO_RULE{VoiceSource::Volcano, "S_",
                                       "火山音色 ID 应以 S_ 开头（在火山引擎控制台「声音复刻」训练后获取）"};
constexpr CustomVoiceRule ALIYUN_RULE{
    VoiceSource::Aliyun, "cosyvoice-",
    "阿里云音色 ID 应以 cosyvoice- 开头（在百炼控制台「声音复刻」创建后获取，形如 cosyvoice-v3.5-plus-bailian-…）"};

Result<nlohmann::ordered_json> add_custom_voice(const Call& call, const CustomVoiceRule& rule) {
    std::string id = text::trim_unicode_ws(ZN_TRY(arg_text(call, "voiceId")));
    std::string label = text::trim_unicode_ws(ZN_TRY(arg_text(call, "name")));
    if (label.empty()) return fail(AppError::Tts("请先给音色起个名字"));
    if (!id.starts_with(rule.id_prefix)) return fail(AppError::Tts(rule.bad_id_text));
    AppConfig cfg = ZN_TRY(load_app_config());
    // A failed save costs only the registration; the id is answered all the same.
    (void)upsert_custom_voice(cfg, id, label, rule.source);
    return id;
}

}  // namespace

Result<nlohmann::ordered_json> cmd_add_volcano_voice(const Call& call) { return add_custom_voice(call, VOLCANO_RULE); }
Result<nlohmann::ordered_json> cmd_add_aliyun_voice(const Call& call) { return add_custom_voice(call, ALIYUN_RULE); }

void register_voice_commands(CommandTable& t) {
    t.emplace("add_volcano_voice", Command{CommandKind::Immediate, cmd_add_volcano_voice});
    t.emplace("add_aliyun_voice", Command{CommandKind::Immediate, cmd_add_aliyun_voice});
}

}  // namespace zn::commands
