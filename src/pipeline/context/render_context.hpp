#pragma once
// The render context: what one render reads and sets up once before its
// pieces (the source's facts and MD5, the work folder's 配音 and 片段, the
// file pieces are cut from) and shares with all of them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "concurrency/keyed_locks.hpp"
#include "config_store/app_config.hpp"
#include "core/error.hpp"
#include "core/records.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/probe.hpp"
#include "pipeline/context/cutting_source.hpp"

namespace zn::pipeline {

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
