#pragma once
// Joining pieces through ffmpeg's concat demuxer.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace zn::ffmpeg {

// The list text: "file '<absolute path>'" per input, a quotation mark inside a
// path written as '\''; relative inputs joined to the current folder. A path
// holding a line break cannot be listed: AppError::Invalid.
Result<std::string> concat_list_text(const std::vector<std::filesystem::path>& inputs);

// One piece of a join: its file and, when known, how long it lasts in the
// joined result (the next piece starts exactly there).
struct JoinPiece {
    std::filesystem::path path;
    std::optional<double> seconds;
};

// The list text with a "duration" line after each piece whose length is known.
Result<std::string> join_list_text(const std::vector<JoinPiece>& pieces);

// Writes the list to a new file "zntk_<pid>_<ns>_<n>.txt" in the temporary folder
// (created exclusively, owner-only) and answers its path; the caller removes it.
Result<std::filesystem::path> write_concat_list(const std::vector<std::filesystem::path>& inputs);

// One input is copied as it is; several are joined by stream copy, each placed
// at the sum of the lengths before it, and when that fails, re-encoded (H.264 +
// AAC), unless the copy stopped on a full disk. No input: AppError::Invalid "没有视频片段可拼接".
Status join_pieces(const std::vector<JoinPiece>& pieces, const std::filesystem::path& output);

// join_pieces with the length of every input that is one of our pieces read in-process.
Status concat_videos(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output);

// Joined and re-encoded as MP3, even a single input. No input: AppError::Invalid "没有音频片段可拼接".
Status concat_audio(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output);

}  // namespace zn::ffmpeg
