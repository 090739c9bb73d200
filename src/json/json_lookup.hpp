#pragma once
// Walking a service's answer without throwing: each step must be an object
// holding the key.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zn::json {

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

// The value as a signed 64-bit integer; none when it is missing, not an
// integer, or an unsigned one too large for it.
inline std::optional<std::int64_t> json_i64(const nlohmann::json* v) {
    if (!v || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return v->get<std::int64_t>();
}

}  // namespace zn::json
