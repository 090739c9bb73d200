#pragma once
// The file a render cuts its pieces from. Pieces are cut after a seek; in a
// container without an index (MPEG-TS, FLV, ...) ffmpeg's seek lands on a later
// key picture or seconds off, and pieces lose their picture or their sync. Such a
// source is first copied, stream by stream, into Matroska in the render's
// temporary folder, once, when the first piece needs it.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "ffmpeg/media_reader.hpp"

namespace zn::pipeline {

class CuttingSource {
public:
    CuttingSource(std::filesystem::path video, ffmpeg::SourceLayout layout, std::filesystem::path temp_dir);

    // The source itself when it seeks exactly, else its copy (made on the first
    // call, from any thread). When the copy cannot be made the source itself.
    std::filesystem::path path() const;

private:
    std::filesystem::path video_;
    ffmpeg::SourceLayout layout_;
    std::filesystem::path temp_dir_;
    mutable std::mutex lock_;
    mutable std::optional<std::filesystem::path> chosen_;
};

// Shared by the render's workers.
using CuttingSourcePtr = std::shared_ptr<const CuttingSource>;

}  // namespace zn::pipeline
