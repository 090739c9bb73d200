/*
 * Thin command bodies over the configuration store. Each one reads its named arguments, makes one
 * store call, and answers with the configuration record, a boolean or null.
 * register_config_commands also enters the edit-file commands and the connection test declared in
 * config.hpp, so this whole group reaches the dispatcher through one function.
 */
#include "commands/config.hpp"

#include "config_store/api_keys.hpp"
#include "commands/args.hpp"
#include "commands/command_modules.hpp"
#include "config_store/config_json.hpp"
#include "config_store/store.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_get_config(const Call&) {
    AppConfig cfg = ZN_TRY(load_app_config());
    return app_config_to_value(cfg);
}

Result<nlohmann::ordered_json> cmd_save_config(const Call& call) {
    // The answer is built from the same AppConfig value handed to save_app_config, not from a
    // fresh load.
    AppConfig cfg = ZN_TRY(arg_config(call, "cfg"));
    ZN_CHECK(save_app_config(cfg));
    return app_config_to_value(cfg);
}

Result<nlohmann::ordered_json> cmd_set_api_key(const Call& call) {
    std::string provider = ZN_TRY(arg_text(call, "provider"));
    std::string key = ZN_TRY(arg_text(call, "key"));
    ZN_CHECK(store_api_key(provider, key));
    return nullptr;
}

Result<nlohmann::ordered_json> cmd_has_api_key(const Call& call) {
    std::string provider = ZN_TRY(arg_text(call, "provider"));
    // Answers only whether a key is stored for the provider; the key text itself never leaves this
    // command.
    return lookup_api_key(provider).has_value();
}

Result<nlohmann::ordered_json> cmd_delete_api_key(const Call& call) {
    std::string provider = ZN_TRY(arg_text(call, "provider"));
    ZN_CHECK(remove_api_key(provider));
    return nullptr;
}

void register_config_commands(CommandTable& t) {
    t.emplace("get_config", Command{CommandKind::Immediate, cmd_get_config});
    t.emplace("save_config", Command{CommandKind::Immediate, cmd_save_config});
    t.emplace("set_api_key", Command{CommandKind::Immediate, cmd_set_api_key});
    t.emplace("has_api_key", Command{CommandKind::Immediate, cmd_has_api_key});
    t.emplace("delete_api_key", Command{CommandKind::Immediate, cmd_delete_api_key});
    t.emplace("save_subs_edit", Command{CommandKind::Immediate, cmd_save_subs_edit});
    t.emplace("load_subs_edit", Command{CommandKind::Immediate, cmd_load_subs_edit});
    t.emplace("load_new_times", Command{CommandKind::Immediate, cmd_load_new_times});
    // Async because the test waits on a network round trip, so it gets a thread of its own instead
    // of the caller's.
    t.emplace("test_semantic_llm", Command{CommandKind::Async, cmd_test_semantic_llm});
}

}  // namespace zn::commands
