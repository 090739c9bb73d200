#pragma once
// The work folder beside each source video: its name, the names of every
// folder and file the pipeline keeps in it, and the file helpers the jobs share.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace zn::pipeline {

namespace fs = std::filesystem;

// Sub-folders of the work folder. The first four are kept across runs.
inline constexpr std::string_view SUBS_DIR = "字幕";
inline constexpr std::string_view TTS_DIR = "配音";
inline constexpr std::string_view PIECES_DIR = "片段";
inline constexpr std::string_view PREVIEW_DIR = "_preview";
// Roots of the runs' temporary folders: each run works in a folder of its own below one (run_temp_dir.hpp).
inline constexpr std::string_view TEMP_SEGMENTS = ".temp_segments";
inline constexpr std::string_view TEMP_ORIGINAL = ".temp_original";
inline constexpr std::string_view TEMP_PREVIEW = ".temp_preview";
inline constexpr std::string_view TEMP_NEWTIMES = ".temp_newtimes";

inline constexpr std::string_view SUBS_EDITED_FILE = "subs_edited.json";
inline constexpr std::string_view ASR_MP3_FILE = "asr.mp3";
inline constexpr std::string_view WELDED_CONCAT_FILE = "_welded_concat.mov";
inline constexpr std::string_view CONCAT_ORIGINAL_FILE = "_concat_original.mp4";

// "字幕" files.
std::string asr_cache_name(std::string_view video_md5, std::string_view engine_label);  // asr_{md5}_{label}.json
std::string new_times_name(std::string_view voice_mode);                                // new_times_{mode}.json
// Kept caches; `key` is the 32-digit MD5 of the piece's cache key text.
std::string tts_cache_name(std::string_view key);           // tts_{key}.mp3
std::string tts_denoised_cache_name(std::string_view key);  // tts_{key}_dn.mp3
std::string weld_piece_name(std::string_view key);          // weld_{key}.mov
std::string orig_piece_name(std::string_view key);          // orig_{key}.mp4
std::string simp_piece_name(std::string_view key);          // simp_{key}.mp4
std::string preview_seg_name(std::string_view key);         // pseg_{key}.mp4
// Temporary files, numbered by the piece's position in the plan.
std::string silence_name(std::size_t i);       // sil_0000.mp3
std::string seg_mix_name(std::size_t i);       // seg_0000_mix.mp3
std::string seg_sub_name(std::size_t i);       // seg_0000_sub.ass
std::string seg_video_name(std::size_t i);     // seg_0000_v.mp4
std::string seg_raw_name(std::size_t i);       // seg_0000_raw.mp4
// The sound extracted for recognition: {stem}_audio.wav.
std::string audio_wav_name(std::string_view stem);

// The path without its last component; "." for the root or an empty path.
fs::path video_parent_dir(const fs::path& video);
// The file name without its last extension (lossy UTF-8); "output" without a file name.
std::string file_stem_or_output(const fs::path& video);
// {parent}/{stem}_缓存. Touches no file.
fs::path work_dir_for(const fs::path& video);

// Removes `p` and everything below it without following any symbolic link:
// a link is removed itself, never what it points to.
Status remove_tree_nofollow(const fs::path& p);

// MD5 of the whole file as 32 lower-case hex digits; none when it cannot be read.
std::optional<std::string> file_md5(const fs::path& p);
// MD5 of the text's bytes as 32 lower-case hex digits.
std::string md5_hex(std::string_view text);

// A hidden name beside `to`, unique to this call (process id and a counter),
// for a file not yet whole that is renamed onto `to` when it is.
fs::path partial_beside(const fs::path& to);

// Moves a finished file: rename, else copy (contents and permissions) beside
// the destination under a temporary name, rename that and remove the source.
// A failure names the file (the source when it is missing).
Status move_file(const fs::path& from, const fs::path& to);

}  // namespace zn::pipeline
