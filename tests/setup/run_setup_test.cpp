// Whole setup runs against fake download, mirror and hub servers: what is
// fetched, from where, in which order, and the progress events on the way.
#include "setup/run_setup.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/dispatcher.hpp"
#include "config_store/folders.hpp"
#include "json/json_write.hpp"
#include "setup/items.hpp"
#include "setup_fixture.hpp"
#include "support/recording_sink.hpp"

using namespace zn::test;
using zn::setup::SetupOptions;
namespace fs = std::filesystem;

namespace {

// Model files are served at the same path by both the mirror and the hub, so either can win the
// speed test.
const std::string kModelPath = "/Systran/faster-whisper-large-v3/resolve/main/";
// Progress uses fixed model sizes rather than the fake files' byte counts: 4 × 3,000,000 +
// 3,086,000,000 = 3,098,000,000.
constexpr std::uint64_t kModelTotal = 4 * 3'000'000ull + 3'086'000'000ull;

struct Files {
    std::map<std::string, std::string> tools = {
        {"ffmpeg", file_bytes(3000, 1)}, {"ffprobe", file_bytes(2000, 2)}, {"whisper_sidecar", file_bytes(1500, 3)}};
    // model.bin is a little over 2,000,000 bytes, so the speed test's 0-2000000 range falls inside
    // it.
    std::map<std::string, std::string> model = {{"config.json", R"({"a":1})"},
                                                {"preprocessor_config.json", R"({"b":2})"},
                                                {"tokenizer.json", file_bytes(700, 4)},
                                                {"vocabulary.json", file_bytes(500, 5)},
                                                {"model.bin", file_bytes(2'100'000, 6)}};
};

class SetupRun : public ::testing::Test {
protected:
    DownloadServer maker, mirror, hub;
    Files files;
    fs::path tools = isolated_tools();
    fs::path bin = data_folder() / "bin";
    fs::path model_dir = data_folder() / "models/large-v3";
    RecordingSink sink;

    // Each endpoint variable sends one kind of source to its fake server. The feed lists every
    // served file under bin/ or models/large-v3/ with its size and digest.
    void SetUp() override {
        ::setenv("ZNTK_ENDPOINT_MAKER", maker.http.base_url().c_str(), 1);
        ::setenv("ZNTK_ENDPOINT_HF_MIRROR", mirror.http.base_url().c_str(), 1);
        ::setenv("ZNTK_ENDPOINT_HF", hub.http.base_url().c_str(), 1);
        std::vector<std::pair<std::string, std::string>> feed;
        for (const auto& [name, content] : files.tools) {
            maker.serve("/download/linux/" + name, content);
            feed.emplace_back("bin/" + name, content);
        }
        for (const auto& [name, content] : files.model) {
            mirror.serve(kModelPath + name, content);
            hub.serve(kModelPath + name, content);
            feed.emplace_back("models/large-v3/" + name, content);
        }
        maker.serve("/download/linux/files.json", feed_json(feed));
    }

    // include_local also brings in the recognition engine and the model. search names the folder
    // where tools that are already present are found.
    zn::Status run(bool include_local) {
        SetupOptions o{.include_local = include_local, .transfer = test_transfer(), .search = {{tools}}};
        return zn::setup::run_setup(o, &sink);
    }
    std::vector<nlohmann::ordered_json> progress() const {
        std::vector<nlohmann::ordered_json> out;
        for (const auto& e : sink.named("setup://progress")) out.push_back(e.payload);
        return out;
    }
    void have_tools() {
        write_executable(tools / "ffmpeg", "#!/bin/sh\n");
        write_executable(tools / "ffprobe", "#!/bin/sh\n");
    }
};

// Keys are built in the same order as the emitted payload, so ordered_json comparison also checks
// key order.
nlohmann::ordered_json event(const std::string& item, std::uint64_t done, std::uint64_t total, std::uint64_t speed,
                             const std::string& msg) {
    return {{"item", item}, {"done", done}, {"total", total}, {"speed", speed}, {"msg", msg}};
}

}  // namespace

TEST_F(SetupRun, NothingMissingMakesNoRequest) {
    have_tools();
    ASSERT_TRUE(run(false));
    // With only tools requested and both present, the run emits just the completion event and does
    // not even fetch the feed.
    EXPECT_EQ(progress(), std::vector{event("完成", 0, 0, 0, "全部就绪")});
    EXPECT_EQ(maker.http.request_count() + mirror.http.request_count() + hub.http.request_count(), 0u);
}

// The model and the engine are present, yet each model source still gets one ranged request for
// timing. Nothing is downloaded or verified, so the maker gets no request.
TEST_F(SetupRun, PresentModelIsSkippedButTheSourcesAreStillTimed) {
    have_tools();
    write_executable(tools / "python3", kWhisperPython);
    for (const auto& [name, content] : files.model) write_file(model_dir / name, "present");
    ASSERT_TRUE(run(true));
    EXPECT_EQ(progress(), (std::vector{event("准备", 0, 0, 0, "正在测速选择最快镜像…"),
                                       event("完成", kModelTotal, kModelTotal, 0, "全部就绪")}));
    for (auto* source : {&mirror, &hub}) {
        auto reqs = source->http.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].path, kModelPath + "model.bin");
        EXPECT_EQ(reqs[0].header("Range"), "bytes=0-2000000");
    }
    EXPECT_EQ(maker.http.request_count(), 0u) << "nothing to verify, no feed";
    EXPECT_EQ(read_file(model_dir / "model.bin"), "present");
}

TEST_F(SetupRun, FromNothingEverythingArrivesVerifiedWithProgressInOrder) {
    // The mirror refuses the timing request, so the hub wins.
    mirror.script(kModelPath + "model.bin", FakeResponse::text(404, "speed test refused"));
    ASSERT_TRUE(run(true)) << sink.events().size();

    for (const auto& [name, content] : files.tools) {
        EXPECT_EQ(read_file(bin / name), content) << name;
        EXPECT_EQ(fs::status(bin / name).permissions(), fs::perms(0755)) << name;
    }
    for (const auto& [name, content] : files.model) EXPECT_EQ(read_file(model_dir / name), content) << name;
    for (const auto& e : fs::recursive_directory_iterator(data_folder()))
        EXPECT_NE(e.path().extension(), ".part") << e.path();

    // The hub won the speed test, so every model file came from it.
    EXPECT_EQ(mirror.http.request_count(), 1u);
    // The hub gets two requests for model.bin: the timing request, then the download.
    EXPECT_EQ(hub.requests_for(kModelPath + "model.bin").size(), 2u);
    for (const auto* s : {&maker, &mirror, &hub})
        for (const auto& r : s->http.requests()) EXPECT_EQ(r.header("User-Agent"), "zentrik/0.1.0") << r.path;
    EXPECT_EQ(maker.requests_for("/download/linux/files.json").size(), 1u);

    // The tools' fixed sizes are 80 million for FFmpeg, 100 million for ffprobe (see the
    // ffprobe-only run) and 105 million for the engine, plus the model total.
    const std::uint64_t total = 80'000'000 + 100'000'000 + 105'000'000 + kModelTotal;
    auto events = progress();
    ASSERT_GE(events.size(), 2u + files.tools.size() + files.model.size());
    EXPECT_EQ(events.front(), event("准备", 0, 0, 0, "正在测速选择最快镜像…"));
    EXPECT_EQ(events.back(), event("完成", total, total, 0, "全部就绪"));
    std::vector<std::string> items;
    std::uint64_t last_done = 0;
    // Every event between the first and the last must have the same key order, message pattern and
    // total, with done never falling. Repeated items are collapsed into the order in which items
    // first appear.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        const auto& e = events[i];
        std::string item = e["item"];
        EXPECT_EQ(std::vector<std::string>({"item", "done", "total", "speed", "msg"}),
                  (std::vector<std::string>{e.begin().key(), std::next(e.begin()).key(), std::next(e.begin(), 2).key(),
                                            std::next(e.begin(), 3).key(), std::next(e.begin(), 4).key()}));
        EXPECT_EQ(e["msg"], "正在下载 " + item + "…");
        EXPECT_EQ(e["total"], total);
        EXPECT_GE(e["done"].get<std::uint64_t>(), last_done);
        last_done = e["done"];
        if (items.empty() || items.back() != item) items.push_back(item);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"FFmpeg", "ffprobe", "识别引擎", "模型 config.json",
                                               "模型 preprocessor_config.json", "模型 tokenizer.json",
                                               "模型 vocabulary.json", "模型 model.bin"}));
    // The first report of ffprobe counts FFmpeg's approximate size plus ffprobe's bytes.
    EXPECT_EQ(events[2], event("ffprobe", 80'000'000 + 2000, total, events[2]["speed"], "正在下载 ffprobe…"));
}

TEST_F(SetupRun, OnlyTheMissingFfprobeIsFetched) {
    write_executable(tools / "ffmpeg", "#!/bin/sh\n");
    ASSERT_TRUE(run(false));
    EXPECT_EQ(read_file(bin / "ffprobe"), files.tools["ffprobe"]);
    EXPECT_FALSE(fs::exists(bin / "ffmpeg"));
    EXPECT_EQ(progress().back(), event("完成", 100'000'000, 100'000'000, 0, "全部就绪"));
}

// The tools are fetched before the model. FFmpeg lands first, then config.json fails on both
// sources and the run stops before tokenizer.json. The exec bits seen in the full run (0755) are
// therefore only given once everything succeeds.
TEST_F(SetupRun, FailureStopsTheRunAndLeavesEarlierFilesWithoutExecutableBits) {
    write_executable(tools / "ffprobe", "#!/bin/sh\n");
    write_executable(tools / "python3", kWhisperPython);
    for (auto* source : {&mirror, &hub}) source->script(kModelPath + "config.json", FakeResponse::text(404, "x"));
    auto st = run(true);
    ASSERT_FALSE(st);
    EXPECT_EQ(zn::app_error_text(st.error()), "模型 config.json 下载失败：HTTP 404 Not Found");
    EXPECT_EQ(read_file(bin / "ffmpeg"), files.tools["ffmpeg"]);
    EXPECT_EQ(fs::status(bin / "ffmpeg").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_FALSE(fs::exists(model_dir / "tokenizer.json"));
    EXPECT_NE(progress().back()["item"], "完成");
}

TEST_F(SetupRun, UnusableFeedFailsBeforeAnyDownload) {
    struct Case {
        std::string feed;
        std::string error;
    };
    // Each case fails while the feed is read, and the message carries the first item's label even
    // though nothing was downloaded.
    const Case cases[] = {
        {feed_json({{"bin/ffprobe", "x"}}), "FFmpeg 下载失败：校验清单中没有 bin/ffmpeg"},
        {"not json", "FFmpeg 下载失败：无法获取校验清单：expected ident at line 1 column 1"},
    };
    for (const auto& c : cases) {
        maker.script("/download/linux/files.json", FakeResponse::json(200, c.feed));
        auto st = run(false);
        ASSERT_FALSE(st);
        EXPECT_EQ(zn::app_error_text(st.error()), c.error);
    }
    maker.script("/download/linux/files.json", FakeResponse::text(404, "x"));
    auto st = run(false);
    EXPECT_EQ(zn::app_error_text(st.error()), "FFmpeg 下载失败：无法获取校验清单：HTTP 404 Not Found");
    EXPECT_TRUE(maker.requests_for("/download/linux/ffmpeg").empty());
}

// The ffprobe answer is held back until release, and the 5-minute stall limit keeps that wait from
// being given up. Two requests at the maker (feed, then ffprobe) prove the first run holds the
// slot before the second starts.
TEST_F(SetupRun, SecondRunWhileOneRunsFailsAtOnce) {
    have_tools();
    fs::remove(tools / "ffprobe");
    std::promise<void> release;
    auto released = release.get_future().share();
    maker.script("/download/linux/ffprobe", [&, released](const RecordedRequest& r) {
        released.wait();
        return FakeResponse::file(r, files.tools["ffprobe"]);
    });
    SetupOptions o{.include_local = false, .transfer = test_transfer(), .search = {{tools}}};
    o.transfer.stall_limit = std::chrono::minutes(5);
    std::future<zn::Status> first = std::async(std::launch::async, [&] { return zn::setup::run_setup(o, &sink); });
    ASSERT_TRUE(maker.http.wait_for_requests(2));  // the feed, then ffprobe: the first run is inside

    auto second = zn::setup::run_setup(o, nullptr);
    ASSERT_FALSE(second);
    EXPECT_EQ(zn::app_error_text(second.error()), "一键安装正在进行中，请等它结束后再试");

    release.set_value();
    ASSERT_TRUE(first.get());
    EXPECT_EQ(read_file(bin / "ffprobe"), files.tools["ffprobe"]);
    // Once the first run returns, the slot is free and a new run succeeds.
    EXPECT_TRUE(run(false)) << "the slot is free again";
}

// The command requires includeLocal. With both tools already in the data folder, the answer is
// null and the single completion event is serialised with its keys in order.
TEST(SetupDepsCommand, ReadsItsFlagAndReportsThroughTheCallsSink) {
    write_executable(data_folder() / "bin/ffmpeg", "#!/bin/sh\n");
    write_executable(data_folder() / "bin/ffprobe", "#!/bin/sh\n");
    RecordingSink sink;
    auto missing = zn::commands::invoke_and_wait("setup_deps", nlohmann::json::object(), sink);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "invalid args `includeLocal` for command `setup_deps`: command setup_deps missing required key includeLocal");

    auto a = zn::commands::invoke_and_wait("setup_deps", {{"includeLocal", false}}, sink);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(*a, nullptr);
    auto events = sink.named("setup://progress");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(zn::json::dump(events[0].payload), R"({"item":"完成","done":0,"total":0,"speed":0,"msg":"全部就绪"})");
}
