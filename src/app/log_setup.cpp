/*
 * Sets up the process logger: a console sink plus, when the logs folder can be made, a file sink
 * that formats on the caller's thread and queues lines for its own writer thread, which writes
 * them into one file per UTC day. init_logging prunes old day files before that sink is made.
 * flush_logging blocks until the writer has drained the queue. end_process depends on that flush,
 * because it exits without running the sink's destructor.
 */
#include "app/log_setup.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "config_store/folders.hpp"
#include "core/stray_exception.hpp"

namespace zn::app {

namespace fs = std::filesystem;

namespace {

// Counted in lines, not bytes. Once this many wait unwritten, sink_it_ drops each new line until
// the writer takes the batch.
constexpr std::size_t QUEUE_LIMIT = 128000;
// Today's file counts toward this number, so today's file and the six newest earlier ones survive
// pruning.
constexpr std::size_t FILES_KEPT = 7;

// Formats on the caller's thread and hands the line to a writer thread, so logging
// never waits on the disk; when the queue is full the line is dropped. The file
// is reopened under a new name when the UTC date changes.
class QueuedDailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit QueuedDailyFileSink(fs::path dir) : dir_(std::move(dir)), writer_([this] { write_loop(); }) {}

    ~QueuedDailyFileSink() override {
        {
            std::lock_guard lk(qmu_);
            stop_ = true;
        }
        qcv_.notify_all();
        writer_.join();
        if (file_) std::fclose(file_);
    }

protected:
    // spdlog's base_sink calls this under its own mutex. Only the queue append takes qmu_, so the
    // writer's disk work never holds up callers.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);
        std::lock_guard lk(qmu_);
        if (queue_.size() >= QUEUE_LIMIT) return;
        queue_.emplace_back(std::string(buf.data(), buf.size()), msg.time);
        qcv_.notify_all();
    }

    // Waits until the writer has written everything queued so far.
    void flush_() override {
        std::unique_lock lk(qmu_);
        qcv_.notify_all();
        // writing_ covers the batch the writer has already taken out of the queue; waiting on an
        // empty queue alone could return before those lines reach the file.
        done_cv_.wait(lk, [&] { return queue_.empty() && !writing_; });
    }

private:
    void write_loop() {
        std::unique_lock lk(qmu_);
        for (;;) {
            qcv_.wait(lk, [&] { return stop_ || !queue_.empty(); });
            // On stop the loop still drains whatever is queued, and leaves only once the queue is
            // empty too.
            if (queue_.empty() && stop_) break;
            auto batch = std::move(queue_);
            // A moved-from deque is in an unspecified state, so it is cleared before new lines are
            // appended to it.
            queue_.clear();
            writing_ = true;
            lk.unlock();
            // A batch that cannot be written is lost, never the thread that writes.
            (void)catch_stray([&] {
                for (auto& [line, time] : batch) write_line(line, time);
                if (file_) std::fflush(file_);
            });
            lk.lock();
            writing_ = false;
            done_cv_.notify_all();
        }
        done_cv_.notify_all();
    }

    void write_line(const std::string& line, std::chrono::system_clock::time_point t) {
        // The name comes from each line's own timestamp, so a batch that spans midnight UTC is
        // split across two files.
        auto name = daily_log_name(t);
        if (name != current_name_) {
            if (file_) std::fclose(file_);
            file_ = std::fopen((dir_ / name).c_str(), "ab");
            current_name_ = name;
        }
        if (file_) std::fwrite(line.data(), 1, line.size(), file_);
    }

    fs::path dir_;
    std::mutex qmu_;
    std::condition_variable qcv_;
    std::condition_variable done_cv_;
    std::deque<std::pair<std::string, std::chrono::system_clock::time_point>> queue_;
    bool stop_ = false;
    bool writing_ = false;
    std::FILE* file_ = nullptr;
    std::string current_name_;
    std::thread writer_;  // last: starts once the members above exist
};

bool is_daily_log_name(const std::string& n) {
    // app.YYYY-MM-DD.log
    if (n.size() != 18 || !n.starts_with("app.") || !n.ends_with(".log")) return false;
    // Positions 4 to 13 hold the date, with dashes at 8 and 11 and digits elsewhere; 4 + 10 + 4
    // gives the length of 18.
    for (std::size_t i = 4; i < 14; ++i) {
        bool dash = i == 8 || i == 11;
        if (dash ? n[i] != '-' : (n[i] < '0' || n[i] > '9')) return false;
    }
    return true;
}

}  // namespace

std::optional<spdlog::level::level_enum> parse_log_directive(const std::string& directive) {
    std::string d;
    for (char c : directive)
        if (c != ' ' && c != '\t') d.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (d == "trace") return spdlog::level::trace;
    if (d == "debug") return spdlog::level::debug;
    if (d == "info") return spdlog::level::info;
    if (d == "warn" || d == "warning") return spdlog::level::warn;
    if (d == "error") return spdlog::level::err;
    if (d == "off") return spdlog::level::off;
    return std::nullopt;
}

std::string daily_log_name(std::chrono::system_clock::time_point t) {
    // system_clock counts UTC, so the day boundary is UTC midnight, not local midnight.
    auto days = std::chrono::floor<std::chrono::days>(t);
    std::chrono::year_month_day ymd{days};
    return fmt::format("app.{:04}-{:02}-{:02}.log", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

void prune_daily_logs(const fs::path& dir, std::size_t keep, std::chrono::system_clock::time_point now) {
    // Today's name is seeded first and skipped in the scan, so it counts toward keep even before
    // its file exists and is never listed twice.
    std::vector<std::string> names{daily_log_name(now)};
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        auto n = it->path().filename().string();
        if (is_daily_log_name(n) && n != names.front()) names.push_back(n);
    }
    // Zero-padded dates sort as text in time order, so descending order puts the newest first. For
    // example, keep 7 with ten names removes the three oldest.
    std::sort(names.begin(), names.end(), std::greater<>());
    for (std::size_t i = keep; i < names.size(); ++i) fs::remove(dir / names[i], ec);
}

void init_logging() {
    auto level = spdlog::level::info;
    if (const char* env = std::getenv("ZNTK_LOG"))
        if (auto l = parse_log_directive(env)) level = *l;

    const char* no_color = std::getenv("NO_COLOR");
    auto mode = (no_color && *no_color) ? spdlog::color_mode::never : spdlog::color_mode::always;
    std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode)};

    if (auto dir = logs_dir()) {
        std::error_code ec;
        fs::create_directories(*dir, ec);
        if (fs::is_directory(*dir, ec)) {
            prune_daily_logs(*dir, FILES_KEPT, std::chrono::system_clock::now());
            sinks.push_back(std::make_shared<QueuedDailyFileSink>(*dir));
        }
    }
    auto logger = std::make_shared<spdlog::logger>("zentrik", sinks.begin(), sinks.end());
    logger->set_level(level);
    spdlog::set_default_logger(logger);
}

void flush_logging() {
    if (auto l = spdlog::default_logger()) l->flush();
}

void end_process(int code) {
    flush_logging();
    std::fflush(nullptr);
    // _Exit skips static destructors and atexit handlers, so the sink's destructor, which joins
    // the writer, never runs; the flush above is what gets queued lines out.
    std::_Exit(code);
}

}  // namespace zn::app
