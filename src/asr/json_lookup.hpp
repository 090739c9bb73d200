#pragma once
// Walking a service's answer without throwing: each step must be an object
// holding the key.
#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zn::asr {

inline const nlohmann::json* json_at(const nlohmann::json& doc, std::initializer_list<std::string_view> keys) {
    const nlohmann::json* at = &doc;
    for (auto key : keys) {
        if (!at->is_object()) return nullptr;
        auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

}  // namespace zn::asr
