/*
 * Serves the voice catalogues and voice registration. Preset tables become Voice lists with
 * duplicate ids dropped, and the Edge list is fetched live. Custom Volcano or Aliyun ids must pass
 * a prefix rule before they are saved to the configuration. Cloning from a sample goes to the
 * MiniMax module, and register_voice_commands binds each command to its kind.
 */
#include "commands/voices.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "commands/command_modules.hpp"
#include "config_store/store.hpp"
#include "json/records_json.hpp"
#include "text/utf8.hpp"
#include "tts/edge_voices.hpp"
#include "tts/minimax_clone.hpp"
#include "tts/preset_voices.hpp"

namespace zn::commands {

namespace {

// Strips the prefix as often as it repeats: "aaab" with prefix "a" gives "b". A view without the
// prefix comes back unchanged.
std::string_view strip_all_prefixes(std::string_view s, std::string_view prefix) {
    while (s.starts_with(prefix)) s.remove_prefix(prefix.size());
    return s;
}

// Strips the suffix as often as it repeats from the end; a view without it comes back unchanged.
std::string_view strip_all_suffixes(std::string_view s, std::string_view suffix) {
    while (s.ends_with(suffix)) s.remove_suffix(suffix.size());
    return s;
}

// "zh_female_cancan_uranus_bigtts" -> "cancan".
std::string_view volcano_short_id(std::string_view id) {
    // The two prefixes are stripped in turn, so an id with neither only loses the suffix. Example:
    // "zh_male_x_uranus_bigtts" gives "x".
    id = strip_all_prefixes(id, "zh_female_");
    id = strip_all_prefixes(id, "zh_male_");
    return strip_all_suffixes(id, "_uranus_bigtts");
}

// The rule a provider's own voice ids follow, and the hint shown when one does not.
struct CustomVoiceRule {
    // The source the registered voice is saved under.
    VoiceSource source;
    // Compared case-sensitively with starts_with against the trimmed id.
    std::string_view id_prefix;
    const char* bad_id_text;
};

constexpr CustomVoiceRule VOLCANO_RULE{VoiceSource::Volcano, "S_",
                                       "火山音色 ID 应以 S_ 开头（在火山引擎控制台「声音复刻」训练后获取）"};
constexpr CustomVoiceRule ALIYUN_RULE{
    VoiceSource::Aliyun, "cosyvoice-",
    "阿里云音色 ID 应以 cosyvoice- 开头（在百炼控制台「声音复刻」创建后获取，形如 cosyvoice-v3.5-plus-bailian-…）"};

// Both arguments are trimmed before checking. The name is checked first, then the prefix: "S_abc"
// passes the Volcano rule, while "cosyvoice-x" fails it with that rule's hint.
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

// A linear scan by id: the first voice with a given id is kept and later ones are dropped, so the
// list keeps its order.
void push_voice_unique(std::vector<Voice>& list, Voice voice) {
    if (std::none_of(list.begin(), list.end(), [&](const Voice& v) { return v.id == voice.id; }))
        list.push_back(std::move(voice));
}

std::vector<Voice> preset_voice_list(VoiceSource source) {
    auto rows = tts::preset_voices(source);
    std::vector<Voice> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        // Rows with a category get the short id appended to their own name. Example: a row named
        // "X" with id "zh_female_cancan_uranus_bigtts" becomes "X (cancan)". Other rows keep their
        // name.
        std::string name = row.category ? fmt::format("{} ({})", row.name, volcano_short_id(row.id)) : std::string(row.name);
        // Repeated ids in the table are dropped through push_voice_unique, and the last field is
        // left empty.
        push_voice_unique(out, Voice{std::string(row.id), std::move(name), source, row.is_english, std::nullopt});
    }
    return out;
}

Result<nlohmann::ordered_json> cmd_list_preset_voices(const Call& call) {
    VoiceSource source = ZN_TRY(parse_voice_source_arg(call, "source"));
    return json::to_ordered(preset_voice_list(source));
}

Result<nlohmann::ordered_json> cmd_list_edge_voices(const Call&) {
    auto voices = ZN_TRY(tts::list_edge_voices());
    return json::to_ordered(voices);
}

Result<nlohmann::ordered_json> cmd_add_volcano_voice(const Call& call) { return add_custom_voice(call, VOLCANO_RULE); }
Result<nlohmann::ordered_json> cmd_add_aliyun_voice(const Call& call) { return add_custom_voice(call, ALIYUN_RULE); }

Result<nlohmann::ordered_json> cmd_clone_voice_minimax(const Call& call) {
    std::string sample = ZN_TRY(arg_text(call, "samplePath"));
    std::string name = ZN_TRY(arg_text(call, "name"));
    // An error from the clone module is passed on; otherwise its answer is returned as is.
    return ZN_TRY(tts::clone_voice_minimax(sample, name));
}

// The catalogue lookup and registrations are Immediate. The Edge list, cloning and the audition
// sample are Async.
void register_voice_commands(CommandTable& t) {
    t.emplace("list_preset_voices", Command{CommandKind::Immediate, cmd_list_preset_voices});
    t.emplace("list_edge_voices", Command{CommandKind::Async, cmd_list_edge_voices});
    t.emplace("add_volcano_voice", Command{CommandKind::Immediate, cmd_add_volcano_voice});
    t.emplace("add_aliyun_voice", Command{CommandKind::Immediate, cmd_add_aliyun_voice});
    t.emplace("clone_voice_minimax", Command{CommandKind::Async, cmd_clone_voice_minimax});
    t.emplace("preview_voice", Command{CommandKind::Async, cmd_preview_voice});
}

}  // namespace zn::commands
