/*
 * Drives the one-click setup. A process-wide flag lets only one run proceed. The missing tools
 * and, with local recognition, the model files are planned into items. Each item without a regular
 * file at its destination is checked against the lazily fetched feed and then downloaded. Progress
 * counts finished and skipped items by their approximate sizes plus the current download's bytes,
 * and the tool files are made executable at the end.
 */
#include "setup/run_setup.hpp"

#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "asr/engine_search.hpp"
#include "config_store/folders.hpp"
#include "endpoints/endpoints.hpp"
#include "logging/log.hpp"
#include "setup/download.hpp"
#include "setup/file_feed.hpp"
#include "setup/items.hpp"
#include "setup/progress.hpp"
#include "setup/speed_test.hpp"

namespace zn::setup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "zentrik_lib::commands::setup";

// Held for the length of a run.
class RunSlot {
public:
    // exchange returns the previous value, so only the constructor that found the flag false holds
    // the slot; a slot that was refused leaves the flag alone when destroyed.
    RunSlot() : held_(!busy().exchange(true)) {}
    ~RunSlot() {
        if (held_) busy() = false;
    }
    bool held() const { return held_; }

private:
    static std::atomic<bool>& busy() {
        // A function-local static, shared by every RunSlot in the process.
        static std::atomic<bool> flag{false};
        return flag;
    }
    bool held_;
};

bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The feed is fetched once, when the first item needs downloading.
class FeedCache {
public:
    FeedCache(std::string url, const TransferSettings& settings) : url_(std::move(url)), settings_(settings) {}
    // A failed fetch is not stored, so a later call would try again. The returned pointer points
    // into feed_ and stays valid only as long as this cache lives.
    Result<const FeedEntry*> entry_for(const DownloadItem& item) {
        if (!feed_) {
            auto feed = fetch_file_feed(url_, settings_);
            if (!feed)
                return fail(AppError::Message(
                    fmt::format("{} 下载失败：无法获取校验清单：{}", item.name, feed.error().text())));
            feed_ = std::move(*feed);
        }
        const FeedEntry* e = find_feed_entry(*feed_, item.feed_name);
        if (!e) return fail(AppError::Message(fmt::format("{} 下载失败：校验清单中没有 {}", item.name, item.feed_name)));
        return e;
    }

private:
    std::string url_;
    // Held by reference: the settings must outlive the cache, as options.transfer does within
    // run_setup.
    const TransferSettings& settings_;
    std::optional<FileFeed> feed_;
};

void make_executable(const fs::path& bin) {
    for (const char* tool : {"ffmpeg", "ffprobe", "whisper_sidecar"}) {
        std::error_code ec;
        // Sets 0755 on each tool file that exists; any error is ignored.
        if (fs::exists(bin / tool, ec)) fs::permissions(bin / tool, fs::perms(0755), ec);
    }
}

}  // namespace

Status run_setup(const SetupOptions& options, EventSink* events) {
    RunSlot slot;
    if (!slot.held()) return fail(AppError::Message("一键安装正在进行中，请等它结束后再试"));

    const std::string maker = endpoints::base(endpoints::MAKER);
    const fs::path bin = ZN_TRY(data_dir()) / "bin";
    MissingTools missing{.ffmpeg = !ffmpeg::locate_ffmpeg(options.search),
                         .ffprobe = !ffmpeg::locate_ffprobe(options.search)};
    // The engine can only be marked missing when local recognition is asked for; otherwise it
    // stays false.
    if (options.include_local)
        missing.engine = asr::locate_whisper_engine(options.search.tool_dirs).kind == asr::WhisperEngine::Kind::Missing;
    std::vector<DownloadItem> items = tool_items(maker, bin, missing);
    if (options.include_local) {
        const fs::path model_dir = ZN_TRY(models_dir()) / "large-v3";
        emit_setup_progress(events, {"准备", 0, 0, 0, "正在测速选择最快镜像…"});
        auto models = model_items(rank_by_speed(model_sources(), options.transfer), model_dir);
        items.insert(items.end(), models.begin(), models.end());
    }

    const std::uint64_t total = total_size(items);
    std::uint64_t done = 0;
    FeedCache feed(file_feed_url(maker), options.transfer);
    for (const auto& item : items) {
        // An existing regular file counts as done with no feed check or download, so a rerun skips
        // items already finished.
        if (is_regular(item.dest)) {
            done += item.approx_size;
            continue;
        }
        std::error_code ec;
        fs::create_directories(item.dest.parent_path(), ec);
        if (ec) return fail(AppError::Message(ec.message()));
        // The feed is first needed here, so a run with nothing to download never fetches it.
        const FeedEntry* expected = ZN_TRY(feed.entry_for(item));
        // done + downloaded gives the run-wide count: 1,000 bytes into the item after an
        // 80,000,000 item reports 80,001,000.
        ZN_CHECK(download_item(item, *expected, options.transfer, [&](std::uint64_t downloaded, std::uint64_t speed) {
            emit_setup_progress(events,
                                {item.name, done + downloaded, total, speed, fmt::format("正在下载 {}…", item.name)});
        }));
        logging::info(kLogTarget, "下载完成", {{"item", item.name}, {"dest", item.dest.string()}});
        // The approximate size is added, not the bytes actually received, so done can differ from
        // what was written.
        done += item.approx_size;
    }
    // Runs after every download, over all three tool names, whether or not they were fetched in
    // this run.
    make_executable(bin);
    emit_setup_progress(events, {"完成", total, total, 0, "全部就绪"});
    return {};
}

}  // namespace zn::setup
