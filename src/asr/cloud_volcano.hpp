#pragma once
// Volcano Engine flash recognition ("bigmodel"): one HTTPS request with the
// MP3 in Base64, the whole result in one JSON answer.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/records.hpp"

namespace zn::asr {

// 2 s for every whole 4,000 bytes of the MP3, never below 600 s.
std::chrono::seconds volcano_timeout(std::uintmax_t mp3_bytes);

// `timeout` replaces the size-based limit (tests).
Result<std::vector<SubWord>> volcano_flash_recognize(const std::filesystem::path& mp3, std::string_view api_key,
                                                     std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The words of the service's answer; a reported failure or no usable word is an AppError::Message.
Result<std::vector<SubWord>> parse_volcano_result(const nlohmann::json& answer);

}  // namespace zn::asr
