#pragma once
// The configuration, API-key and edit-file commands, and the chat-model
// connection test.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "core/error.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_get_config(const Call& call);
Result<nlohmann::ordered_json> cmd_save_config(const Call& call);
Result<nlohmann::ordered_json> cmd_set_api_key(const Call& call);
Result<nlohmann::ordered_json> cmd_has_api_key(const Call& call);
Result<nlohmann::ordered_json> cmd_delete_api_key(const Call& call);

// The saved edit "subs_edited.json" (opaque text) and the output timing
// "new_times_<mode>.json" in the video's work folder.
Result<nlohmann::ordered_json> cmd_save_subs_edit(const Call& call);
Result<nlohmann::ordered_json> cmd_load_subs_edit(const Call& call);
Result<nlohmann::ordered_json> cmd_load_new_times(const Call& call);

// Sends one small chat request with the dialog's provider settings (nothing
// saved) and answers the round-trip time.
Result<nlohmann::ordered_json> cmd_test_semantic_llm(const Call& call);
// The request it sends, for a model.
nlohmann::json ping_request(const std::string& model);
// "{name}（{model}）连通正常，往返 {secs:.1}s".
std::string connection_ok_text(std::string_view name, std::string_view model, float secs);

}  // namespace zn::commands
