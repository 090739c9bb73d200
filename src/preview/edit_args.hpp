#pragma once
// What every preview-side command starts with: the video and the edit as the
// window holds it (rows, subtitle lines, voice source).
#include <string>
#include <vector>

#include "records.hpp"

namespace zn::preview {

struct EditArgs {
    std::string video_path;
    std::vector<TimelineItem> timeline;
    std::vector<SubLine> subs;
    VoiceSource voice_source = VoiceSource::EdgeTts;
};

}  // namespace zn::preview
