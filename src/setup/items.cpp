/*
 * Plans a setup run's downloads as DownloadItem values without touching the network. Tool items
 * come from the maker's server, and model items take one URL per ranked source. Each item carries
 * the feed name that run_setup looks up in the checksum feed. rank_sources orders the sources by
 * speed-test scores, and total_size gives the denominator of the overall progress.
 */
#include "setup/items.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include "endpoints/endpoints.hpp"

namespace zn::setup {

namespace {

constexpr std::string_view kModelPath = "/Systran/faster-whisper-large-v3/resolve/main";
constexpr std::array<std::string_view, 5> kModelFiles{"config.json", "preprocessor_config.json", "tokenizer.json",
                                                      "vocabulary.json", "model.bin"};

// Each tool has a single URL: file "ffmpeg" gives "<maker>/download/linux/ffmpeg", dest
// "<bin>/ffmpeg" and feed name "bin/ffmpeg".
DownloadItem tool_item(std::string_view maker, const std::filesystem::path& bin, const char* file, const char* name,
                       std::uint64_t approx) {
    return {{std::string(maker) + "/download/linux/" + file}, bin / file, name, approx, std::string("bin/") + file};
}

}  // namespace

std::vector<std::string> model_sources() {
    return {endpoints::base(endpoints::HF_MIRROR) + std::string(kModelPath),
            endpoints::base(endpoints::HF) + std::string(kModelPath)};
}

std::string file_feed_url(std::string_view maker_base) {
    return std::string(maker_base) + "/download/linux/files.json";
}

std::vector<DownloadItem> tool_items(std::string_view maker, const std::filesystem::path& bin,
                                     const MissingTools& missing) {
    std::vector<DownloadItem> items;
    if (missing.ffmpeg) items.push_back(tool_item(maker, bin, "ffmpeg", "FFmpeg", 80'000'000));
    if (missing.ffprobe) items.push_back(tool_item(maker, bin, "ffprobe", "ffprobe", 100'000'000));
    if (missing.engine) items.push_back(tool_item(maker, bin, "whisper_sidecar", "识别引擎", 105'000'000));
    return items;
}

std::vector<DownloadItem> model_items(const std::vector<std::string>& ranked, const std::filesystem::path& model_dir) {
    std::vector<DownloadItem> items;
    for (std::string_view file : kModelFiles) {
        DownloadItem item;
        // With one URL per ranked base, a later URL is the next source in speed order; an empty
        // ranked list leaves the item with no URLs.
        for (const auto& base : ranked) item.urls.push_back(base + "/" + std::string(file));
        item.dest = model_dir / file;
        item.name = "模型 " + std::string(file);
        // These sizes only weight the overall progress; the real size and digest come from the
        // feed entry.
        item.approx_size = file == "model.bin" ? 3'086'000'000 : 3'000'000;
        // Uses the model folder's last component, so a model_dir ending in "large-v3" gives
        // "models/large-v3/model.bin".
        item.feed_name = "models/" + model_dir.filename().string() + "/" + std::string(file);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<std::string> rank_sources(const std::vector<std::string>& sources, const std::vector<std::uint64_t>& scores) {
    std::vector<std::size_t> order(sources.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort with > puts higher scores first and keeps ties in table order. Scores {0, 5} put
    // the second source first, while {3, 3} keep both in place. scores must be at least as long as
    // sources.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    std::vector<std::string> ranked;
    for (std::size_t i : order) ranked.push_back(sources[i]);
    return ranked;
}

std::uint64_t total_size(const std::vector<DownloadItem>& items) {
    std::uint64_t total = 0;
    // For example, ffmpeg plus the five model files sum to 80,000,000 + 3,086,000,000 + 4 ×
    // 3,000,000 = 3,178,000,000.
    for (const auto& i : items) total += i.approx_size;
    return total;
}

}  // namespace zn::setup
