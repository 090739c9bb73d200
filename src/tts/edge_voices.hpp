#pragma once
// The Edge read-aloud service's full voice list, fetched on request.
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/records.hpp"

namespace zn::tts {

// One entry of the list as the service sends it (other fields ignored).
struct RawVoice {
    std::string short_name;                    // "ShortName"; absent reads as empty
    std::optional<std::string> friendly_name;  // "FriendlyName"
    std::optional<std::string> locale_name;    // "LocaleName"
    bool operator==(const RawVoice&) const = default;
};

// Entries without a short name are dropped; the name is the friendly name,
// else the locale name, else the short name; English when the short name
// starts with "en-".
std::vector<Voice> raw_voice_to_voice(const std::vector<RawVoice>& raw);

// Fetches the list (no time limit, no retry). A body that is not a JSON array
// of voices is "error decoding response body".
Result<std::vector<Voice>> list_edge_voices();

}  // namespace zn::tts
