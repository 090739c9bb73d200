#pragma once
// The preset voices offered per synthesis source (fixed data, in the order
// the voice picker shows them). Custom voices live in the configuration.
#include <array>
#include <span>
#include <string_view>

#include "core/records.hpp"

namespace zn::tts {

struct PresetVoice {
    std::string_view id;
    // The voice's display name; for a row with `category` set, the category it
    // is listed under ("角色扮演", "视频配音", "有声阅读") instead.
    std::string_view name;
    bool is_english = false;
    bool category = false;
};

extern const std::array<PresetVoice, 12> MINIMAX_PRESET_VOICES;
extern const std::array<PresetVoice, 37> ALIYUN_PRESET_VOICES;
extern const std::array<PresetVoice, 12> EDGE_PRESET_VOICES;
extern const std::array<PresetVoice, 49> VOLCANO_PRESET_VOICES;

// The table of a source; empty for custom_api and recording.
std::span<const PresetVoice> preset_voices(VoiceSource source);

}  // namespace zn::tts
