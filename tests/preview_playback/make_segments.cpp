// Runs real preview sessions on two small fixtures (with sound and without) and
// writes what the preview window would receive: the events of each session in
// arrival order ("<name>.events.json"), next to the segment files they name.
// The page test (ui/tests) plays them in Chromium.
//   usage: zentrik_preview_segments <output folder>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "preview/session.hpp"
#include "process/child.hpp"
#include "support/media_fixtures.hpp"

namespace fs = std::filesystem;
using namespace zn;

namespace {

class JsonLog : public EventSink {
public:
    void emit(std::string_view event, const std::string& payload) override {
        std::lock_guard lock(mu_);
        events_.push_back({{"name", std::string(event)}, {"payload", nlohmann::json::parse(payload)}});
    }
    nlohmann::json events() const {
        std::lock_guard lock(mu_);
        return events_;
    }

private:
    mutable std::mutex mu_;
    nlohmann::json events_ = nlohmann::json::array();
};

// Rows of about a second with the pauses between them cut; the session starts at the third.
preview::PreviewArgs args_for(const fs::path& video) {
    preview::PreviewArgs a;
    a.video_path = video.string();
    for (int k = 0; k < 6; ++k) {
        TimelineItem r;
        r.start = 0.2 + 1.3 * k;
        r.end = r.start + 0.9 + 0.05 * k;
        r.text = "第" + std::to_string(k) + "句";
        a.timeline.push_back(r);
    }
    a.start_orig = a.timeline[2].start;
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zentrik_preview_segments <output folder>\n";
        return 2;
    }
    process::ignore_sigpipe();
    const fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out / "home");
    fs::create_directories(out / "tmp");
    ::setenv("HOME", (out / "home").c_str(), 1);
    ::setenv("TMPDIR", (out / "tmp").c_str(), 1);
    for (const char* v : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) ::unsetenv(v);
    try {
        for (bool sound : {true, false}) {
            const std::string name = sound ? "talk" : "mute";
            auto video = test::make_test_video(out / (name + ".mp4"),
                                               test::VideoSpec{.seconds = 8.5, .width = 320, .height = 240, .audio = sound});
            JsonLog events;
            preview::run_preview_session(events, "pv-" + name, args_for(video),
                                         std::make_shared<preview::PreviewControl>());
            std::ofstream(out / (name + ".events.json")) << events.events().dump(1);
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
