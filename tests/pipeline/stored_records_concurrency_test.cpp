// The stored records that renders add to, written by several writers at once
// (threads of one process, or processes: renders finishing together, the
// window beside a headless run): every entry added is kept, a reader never
// finds half a file, and no temporary file is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "config_store/processed_registry.hpp"
#include "pipeline/render/owned_outputs.hpp"
#include "process/child.hpp"
#include "support/lock_rules.hpp"
#include "support/scratch.hpp"
#include "support/self_child.hpp"

using namespace zn;
using namespace zn::pipeline;
namespace fs = std::filesystem;

namespace {

constexpr int kEach = 50;

// Where the writers meet; a child process gets it from its parent.
struct Place {
    fs::path home;  // holds the data folder, so "processed_videos.json"
    fs::path folder;
    fs::path work() const { return folder / "talk_缓存"; }
    fs::path made() const { return folder / "made.mp3"; }
    fs::path written_files() const { return work() / "written_files.json"; }
};

Place here() { return {test::home_dir(), test::scratch_dir() / "videos"}; }

// One writer's entries: a registry entry per video and a side file per name,
// placed beside the videos and recorded in the work folder.
void add_entries(const Place& at, const std::string& writer) {
    for (int i = 0; i < kEach; ++i) {
        const std::string name = fmt::format("{}_{:02}", writer, i);
        record_processed(at.folder / (name + ".mp4"), at.folder / (name + "_AI声.mp4"), "", "");
        auto placed = place_output(at.made(), at.folder / (name + ".mp3"), at.work());
        ASSERT_TRUE(placed) << app_error_text(placed.error());
        ASSERT_EQ(*placed, Placed::Written) << name;
    }
}

// Entries in the file now; -1 when it is there but does not parse.
long entries_in(const fs::path& file) {
    if (!fs::exists(file)) return 0;
    auto doc = nlohmann::json::parse(test::read_file(file), nullptr, false);
    return doc.is_discarded() ? -1 : static_cast<long>(doc.size());
}

// Reads both records until told to stop: every read parses and no record shrinks.
class Reader {
public:
    explicit Reader(const Place& at)
        : thread_([this, files = std::array{processed_path().value(), at.written_files()}] {
              std::array<long, 2> last{0, 0};
              while (!stop_) {
                  for (std::size_t f = 0; f < files.size(); ++f) {
                      const long n = entries_in(files[f]);
                      if (n < last[f]) ++faults_;
                      last[f] = std::max(last[f], n);
                  }
                  ++reads_;
              }
          }) {}
    // Stops and answers (reads, reads that did not parse or went backwards).
    std::pair<long, long> finish() {
        stop_ = true;
        thread_.join();
        return {reads_.load(), faults_.load()};
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> reads_{0}, faults_{0};
    std::thread thread_;
};

void expect_everything_kept(const Place& at, const std::vector<std::string>& writers) {
    const auto registry = load_processed();
    EXPECT_EQ(registry.size(), writers.size() * kEach);
    const auto record = nlohmann::json::parse(test::read_file(at.written_files()));
    EXPECT_EQ(record.size(), writers.size() * kEach);
    for (const auto& w : writers)
        for (int i = 0; i < kEach; ++i) {
            const std::string name = fmt::format("{}_{:02}", w, i);
            EXPECT_TRUE(record.contains(name + ".mp3")) << name;
            EXPECT_TRUE(std::any_of(registry.begin(), registry.end(),
                                    [&](const ProcessedEntry& e) { return e.result_name == name + "_AI声.mp4"; }))
                << name;
        }
    for (const fs::path& folder : {processed_path().value().parent_path(), at.work()})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

Place ready_place() {
    Place at = here();
    test::write_file(at.made(), "ID3 the spoken track");
    return at;
}

std::vector<std::string> writer_names(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(fmt::format("w{}", i));
    return names;
}

}  // namespace

// Not a test of its own: the body of a child process started by the test below.
TEST(StoredRecordsChild, AddsItsEntries) {
    const char* writer = std::getenv("ZNTK_TEST_CHILD_WRITER");
    if (!writer) GTEST_SKIP() << "runs only as a child of the test below";
    // The parent's folders, not the fresh ones this process was given.
    ::setenv("HOME", std::getenv("ZNTK_TEST_CHILD_HOME"), 1);
    add_entries({std::getenv("ZNTK_TEST_CHILD_HOME"), std::getenv("ZNTK_TEST_CHILD_FOLDER")}, writer);
}

TEST(StoredRecords, TwoProcessesAddingAtOnceKeepEveryEntry) {
    const Place at = ready_place();
    const auto writers = writer_names(2);
    Reader reader(at);
    std::vector<process::Child> children;
    for (const auto& w : writers) {
        process::SpawnOptions opts;
        opts.pipe_stdout = false;
        opts.pipe_stderr = false;
        opts.inherit_stderr = true;
        opts.env = {"ZNTK_TEST_CHILD_WRITER=" + w, "ZNTK_TEST_CHILD_HOME=" + at.home.string(),
                    "ZNTK_TEST_CHILD_FOLDER=" + at.folder.string()};
        auto child = process::spawn(test::this_program_running("StoredRecordsChild.AddsItsEntries"), opts);
        ASSERT_TRUE(child) << app_error_text(child.error());
        children.push_back(*child);
    }
    for (const auto& c : children) EXPECT_TRUE(process::wait_child(c.pid).success());
    const auto [reads, faults] = reader.finish();
    EXPECT_EQ(faults, 0) << "of " << reads << " reads";
    expect_everything_kept(at, writers);
}

TEST(StoredRecords, EightThreadsAddingAtOnceKeepEveryEntry) {
    const Place at = ready_place();
    const auto writers = writer_names(8);
    Reader reader(at);
    std::vector<std::thread> threads;
    for (const auto& w : writers) threads.emplace_back([&, w] { add_entries(at, w); });
    for (auto& t : threads) t.join();
    const auto [reads, faults] = reader.finish();
    EXPECT_EQ(faults, 0) << "of " << reads << " reads";
    expect_everything_kept(at, writers);
}

// Where the system refuses every lock, the process's own lock still keeps the
// threads' entries: the test above, in a child under that rule.
TEST(StoredRecords, EightThreadsKeepEveryEntryWhereLocksAreRefused) {
    process::SpawnOptions opts;
    opts.env = test::lock_rule_env("refuse");
    auto child = process::run_capture(test::this_program_running("StoredRecords.EightThreadsAddingAtOnceKeepEveryEntry"), opts);
    ASSERT_TRUE(child) << app_error_text(child.error());
    EXPECT_TRUE(child->status.success()) << child->out << child->err;
    EXPECT_NE(child->out.find("[  PASSED  ] 1 test"), std::string::npos) << child->out;
    // Named once, not at each of the 400 records.
    const std::string warning = "processed_videos.json.lock error=No locks available";
    const auto first = child->err.find(warning);
    EXPECT_NE(first, std::string::npos) << child->err;
    EXPECT_EQ(child->err.find(warning, first + 1), std::string::npos) << child->err;
}
