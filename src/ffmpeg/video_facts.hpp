#pragma once
// The facts of probe_video read in-process: a child ffprobe costs a tenth of a
// second on a quiet machine and seconds on a busy one, before the preview's
// first segment can even be cut.
#include <filesystem>

#include "core/error.hpp"
#include "ffmpeg/media_reader.hpp"
#include "ffmpeg/probe.hpp"

namespace zn::ffmpeg {

// Duration, picture size as shown (a quarter turn swaps the sides) and frame
// rate of the first picture stream, as probe_video answers them; zeros for a
// file without a picture. AppError::Ffmpeg when the file cannot be read.
Result<VideoInfo> read_video_info(const std::filesystem::path& path);

// A source's facts and its streams' layout, from one opening of the file.
struct SourceFacts {
    VideoInfo info;
    SourceLayout layout;
};

// read_video_info and read_source_layout at once.
Result<SourceFacts> read_source_facts(const std::filesystem::path& path);

// read_source_facts, remembered within the process for as long as the file
// keeps its stamp: every preview session, line audition and render of one
// video reads them once.
Result<SourceFacts> remembered_source_facts(const std::filesystem::path& path);

// probe_video's answer, read in-process; ffprobe is asked only about a file the
// libraries linked here cannot read (a configured ffmpeg may know more formats).
Result<VideoInfo> video_facts(const std::filesystem::path& path);

// probe_duration's answer likewise: ffprobe is asked only when the file cannot
// be read here or tells no length, and then answers or fails as before.
Result<double> media_duration(const std::filesystem::path& path);

// A source video checked before anything is written for it: the path exists
// (AppError::NotFound "视频不存在: {}"), is a regular file and holds a picture
// (AppError::Invalid "不是视频文件: {}"). Answers its facts (video_facts).
Result<VideoInfo> source_video_facts(const std::filesystem::path& path);

}  // namespace zn::ffmpeg
