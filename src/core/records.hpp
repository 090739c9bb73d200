#pragma once
// Records shared between the web interface, the configuration and the pipeline.
#include <cstdint>
#include <optional>
#include <string>

namespace zn {

// One recognised word; times in seconds on the source video's time line.
struct SubWord {
    std::string text;
    double start = 0.0;
    double end = 0.0;
    bool operator==(const SubWord&) const = default;
};

// One subtitle line.
struct SubLine {
    std::string text;
    double start = 0.0;
    double end = 0.0;
    bool operator==(const SubLine&) const = default;
};

enum class TimelineKind { Subtitle, Gap };

// One row of the edited timeline, as the web interface sends it.
struct TimelineItem {
    TimelineKind kind = TimelineKind::Subtitle;
    double start = 0.0;
    double end = 0.0;
    std::optional<std::string> text;
    bool enabled = true;
    double speed = 1.0;
    bool muted = false;
    bool ai_muted = false;
    bool sub_hidden = false;
    bool operator==(const TimelineItem&) const = default;
};

// The speech-synthesis provider of a voice.
enum class VoiceSource { Minimax, Aliyun, Volcano, EdgeTts, CustomApi, Recording };

// The sound track of a render.
enum class VoiceMode { Original, Clone, Recording };

// The local recognition model size.
enum class ModelSize { Small, Medium, LargeV3 };

// One selectable voice.
struct Voice {
    std::string id;
    std::string name;
    VoiceSource source = VoiceSource::EdgeTts;
    bool is_english = false;
    std::optional<std::string> preview_path;
    bool operator==(const Voice&) const = default;
};

// One record of the processed-video registry; sizes and times are integers, times in Unix seconds.
struct ProcessedEntry {
    std::string video_path;
    std::uint64_t video_size = 0;
    std::uint64_t video_mtime = 0;
    std::string video_md5;
    std::string result_name;
    std::string result_md5;
    std::uint64_t processed_at = 0;
    bool operator==(const ProcessedEntry&) const = default;
};

// One proof-reading finding; a finding without a suggestion only marks the line as doubtful.
struct QcIssue {
    std::size_t index = 0;
    std::string original;
    std::optional<std::string> suggestion;
    bool operator==(const QcIssue&) const = default;
};

// The output timing of one kept piece.
struct NewTime {
    double orig_start = 0.0;
    double orig_end = 0.0;
    double new_start = 0.0;
    double new_end = 0.0;
    bool operator==(const NewTime&) const = default;
};

}  // namespace zn
