#pragma once
// Alibaba Bailian (DashScope) Paraformer real-time recognition over a
// WebSocket: the WAV is streamed in binary frames, sentences come back as
// JSON events.
#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "net/websocket.hpp"
#include "core/records.hpp"

namespace zn::asr {

inline constexpr std::size_t PARAFORMER_FRAME_BYTES = 12800;  // 400 ms of 16 kHz 16-bit mono

struct ParaformerLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(30)};
    std::chrono::milliseconds start{std::chrono::seconds(30)};     // per read until "task-started"
    std::chrono::milliseconds collect{std::chrono::seconds(300)};  // per read while collecting
};

Result<std::vector<SubWord>> aliyun_paraformer_recognize(const std::filesystem::path& wav, std::string_view api_key,
                                                         const ParaformerLimits& limits = {});

// Sends the audio in binary messages of at most PARAFORMER_FRAME_BYTES, then
// the finish-task text. Stops silently at the first failed send.
void send_pcm_frames(net::WebSocket& ws, std::string_view audio, std::string_view finish_task);

}  // namespace zn::asr
