// Times a preview session the way the preview window meets it: from
// start_preview to the first announced segment at the start index (nothing
// cached, then everything cached), and from preview_seek to the sought segment.
// The edit keeps every sentence of the recognised words and cuts the pauses.
//   usage: zentrik_preview_bench <video> <words.json> [cached]
//   (run by bench/preview.sh)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "preview/session.hpp"
#include "process/child.hpp"

using namespace zn;
using Clock = std::chrono::steady_clock;

namespace {

class TimingSink : public EventSink {
public:
    void emit(std::string_view event, const std::string& payload) override {
        auto j = nlohmann::json::parse(payload);
        std::lock_guard lock(mu_);
        if (event == "preview://plan") start_index_ = j["start_index"].get<long>();
        if (event == "preview://seg" && !j["path"].get<std::string>().empty()) seen_[j["index"].get<long>()] = Clock::now();
        if (event == "preview://done") done_ = true;
        if (event == "preview://error") std::fprintf(stderr, "error: %s\n", j["msg"].get<std::string>().c_str());
        cv_.notify_all();
    }
    Clock::time_point wait_seg(long index) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return seen_.contains(index); });
        return seen_[index];
    }
    // Until `n` segments have been announced.
    void wait_count(std::size_t n) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return seen_.size() >= n; });
    }
    long wait_start_index() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return start_index_ >= 0; });
        return start_index_;
    }
    void wait_done() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return done_; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<long, Clock::time_point> seen_;
    long start_index_ = -1;
    bool done_ = false;
};

// Sentences: words closer than 0.6 s belong together.
std::vector<TimelineItem> sentence_rows(const nlohmann::json& words) {
    std::vector<TimelineItem> rows;
    for (const auto& w : words) {
        double s = w["start"], e = w["end"];
        std::string t = w["text"];
        if (!rows.empty() && s - rows.back().end < 0.6) {
            rows.back().end = e;
            *rows.back().text += " " + t;
        } else {
            TimelineItem r;
            r.start = s;
            r.end = e;
            r.text = t;
            rows.push_back(r);
        }
    }
    return rows;
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Until the session has sent its end and left the registry: its thread must not outlive the program.
void finish(TimingSink& sink, const std::string& id) {
    sink.wait_done();
    while (preview::get_preview_session(id)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zentrik_preview_bench <video> <words.json> [cached]\n");
        return 2;
    }
    process::ignore_sigpipe();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool cached_only = argc > 3 && std::string(argv[3]) == "cached";
    preview::PreviewArgs args;
    args.video_path = argv[1];
    args.timeline = sentence_rows(nlohmann::json::parse(std::ifstream(argv[2])));
    args.start_orig = args.timeline[args.timeline.size() / 2].start;  // the user is half way through
    std::printf("rows: %zu\n", args.timeline.size());

    auto first_segment = [&](const char* what) {
        TimingSink sink;
        auto t0 = Clock::now();
        auto id = preview::start_preview(sink, args);
        long start = sink.wait_start_index();
        auto t1 = sink.wait_seg(start);
        std::printf("%-46s %.3f s  (target <= 0.3)\n", what, seconds(t0, t1));
        finish(sink, id);
    };

    if (!cached_only) {
        TimingSink sink;
        auto t0 = Clock::now();
        auto id = preview::start_preview(sink, args);
        long start = sink.wait_start_index();
        auto t1 = sink.wait_seg(start);
        std::printf("%-46s %.3f s  (target <= 2)\n", "start -> first segment, nothing cached:", seconds(t0, t1));
        // Once every worker is busy, the user jumps back to the first minutes,
        // which nothing has rendered yet.
        sink.wait_count(4);
        const long sought = start / 4;
        auto t2 = Clock::now();
        preview::seek_preview(*preview::get_preview_session(id), static_cast<std::size_t>(sought));
        auto t3 = sink.wait_seg(sought);
        std::printf("%-46s %.3f s  (target <= 2)\n", "seek -> sought segment:", seconds(t2, t3));
        finish(sink, id);
        std::printf("%-46s %.3f s\n", "whole session:", seconds(t0, Clock::now()));
        first_segment("start -> first segment, all cached, same run:");
    } else {
        first_segment("start -> first segment, all cached, new run:");
    }
    return 0;
}
