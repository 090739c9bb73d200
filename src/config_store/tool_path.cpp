/*
 * Reads the configuration file straight from disk as loose JSON, so one key can be answered even
 * when the full record would not parse. Each failure on the way, from a missing path to bad JSON,
 * becomes an empty answer.
 */
#include "config_store/tool_path.hpp"

#include "config_store/folders.hpp"
#include "fs/state_file.hpp"
#include "json/json_document.hpp"
#include "text/utf8.hpp"

namespace zn {

std::optional<nlohmann::json> read_config_value() {
    auto path = config_path();
    if (!path) return std::nullopt;
    auto text = fs::read_bytes(*path);
    if (!text) return std::nullopt;
    auto doc = json::read_json(*text);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

std::optional<std::string> configured_tool_path(std::string_view key) {
    auto doc = read_config_value();
    if (!doc || !doc->is_object()) return std::nullopt;
    auto tools = doc->find("tools");
    if (tools == doc->end() || !tools->is_object()) return std::nullopt;
    auto value = tools->find(std::string(key));
    if (value == tools->end() || !value->is_string()) return std::nullopt;
    // Trimming uses Unicode white space, so a value made only of spaces counts as blank.
    std::string trimmed = text::trim_unicode_ws(value->get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace zn
