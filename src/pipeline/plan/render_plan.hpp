#pragma once
// The render plan (the ordered pieces of an edited timeline), the render context
// shared by every piece, and the small rules the renders share.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "concurrency/keyed_locks.hpp"
#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/probe.hpp"
#include "pipeline/pieces/cutting_source.hpp"
#include "core/records.hpp"

namespace zn::pipeline {

// One planned piece.
struct PlanSegment {
    std::optional<std::string> text;  // none for a gap
    double start = 0.0;               // span in the source, seconds
    double end = 0.0;
    double dur = 0.0;                 // length in the output; 0 for a sentence not yet rendered
    bool is_gap = false;
    bool muted = false;
    bool ai_muted = false;
    bool sub_hidden = false;
    bool operator==(const PlanSegment&) const = default;
};

// What one render shares with all its pieces; made once, read-only afterwards.
struct RenderContext {
    std::filesystem::path video_path;
    std::string video_md5;  // empty when the video could not be hashed
    std::filesystem::path pieces_dir;  // 片段
    std::filesystem::path speech_dir;  // 配音
    std::filesystem::path temp_dir;
    AppConfig config;
    std::string voice_id;
    SubStyle style;
    std::string style_fp;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool burn_subs = false;
    bool denoise_output = false;
    VoiceSource voice_source = VoiceSource::EdgeTts;
    // The source's streams and picture rate, when they could be read.
    std::optional<ffmpeg::SourceLayout> layout;
    // The file pieces are cut from (made with the layout; none without it).
    CuttingSourcePtr cutting;
    // Pieces speaking the same sentence make its speech file one at a time.
    std::shared_ptr<concurrency::KeyedLocks> speech_locks = std::make_shared<concurrency::KeyedLocks>();
};

// The speed of a kept gap: positive finite values clamped to 0.1..99, anything else 1.0.
double clamp_gap_speed(double speed);

// Largest number of characters of one subtitle line for a picture width and font size (at least 8).
std::uint32_t subtitle_max_chars(std::uint32_t video_width, std::uint32_t font_size);

// How many pieces a render works on at once, for a processor count (none: unreadable).
std::size_t render_concurrency(std::optional<unsigned> processors);
// The same for this machine.
std::size_t render_concurrency();

// Compact style JSON -> MD5 -> first 8 hex digits; enters every subtitled piece's cache key.
std::string style_fingerprint(const SubStyle& style);

// Kept rows become pieces; subtitle rows take their texts from `lines` in order.
// Over-long sentences are cut at punctuation, with word times from the video's
// recognition cache when one exists. Never fails.
std::vector<PlanSegment> build_segment_plan(const std::filesystem::path& video, const std::vector<TimelineItem>& rows,
                                            const std::vector<SubLine>& lines, std::uint32_t max_chars,
                                            const std::string& video_md5);

// Replaces each over-long sentence entry by entries for its pieces.
std::vector<PlanSegment> split_wide_lines(const std::vector<PlanSegment>& entries, std::uint32_t max_chars,
                                          const std::vector<SubWord>& words);

// Lays rendered entries end to end and answers the shown sentences on the output's time line.
std::vector<SubLine> output_subtitle_lines(const std::vector<PlanSegment>& entries);

// Reads the video's facts and layout (its only failure), creates 配音 and 片段,
// hashes the video; the facts and the digest are remembered per file state.
Result<RenderContext> prepare_render_context(const std::filesystem::path& video, const std::string& voice_id,
                                             const std::filesystem::path& temp_dir, const AppConfig& config,
                                             const SubStyle& style, VoiceSource voice_source, bool burn_subs,
                                             bool denoise_output);

// The same for a video already probed; never fails.
RenderContext make_render_context(const ffmpeg::VideoInfo& info, const std::filesystem::path& video,
                                  const std::string& voice_id, const std::filesystem::path& temp_dir,
                                  const AppConfig& config, const SubStyle& style, VoiceSource voice_source,
                                  bool burn_subs, bool denoise_output);

// The source's layout: the context's, else read now.
Result<ffmpeg::SourceLayout> source_layout(const RenderContext& ctx);
// The file the context's pieces are cut from.
std::filesystem::path cutting_path(const RenderContext& ctx);

}  // namespace zn::pipeline
