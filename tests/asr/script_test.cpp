// The embedded engine script, run by the system's python3 over a fake
// faster_whisper package that records how it is used.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "asr/local.hpp"
#include "asr/sidecar.hpp"
#include "asr/whisper_script.hpp"
#include "asr_fixture.hpp"
#include "process/child.hpp"

using namespace zn;
using namespace zn::asr;
using namespace zn::test;
namespace fs = std::filesystem;

namespace {

class Script : public ::testing::Test {
protected:
    // PYTHONPATH leads the embedded script to the fake package, which records each call in
    // FAKE_WHISPER_LOG, and ZNTK_PYTHON puts /usr/bin/python3 first among the candidates.
    void SetUp() override {
        fake_log_ = scratch_dir() / "fake_whisper.log";
        ::setenv("FAKE_WHISPER_LOG", fake_log_.c_str(), 1);
        ::setenv("PYTHONPATH", fake_whisper_package().c_str(), 1);
        ::setenv("ZNTK_PYTHON", "/usr/bin/python3", 1);
    }
    void TearDown() override { stop_sidecar(); }

    // One JSON object per line of the fake's log, in call order.
    std::vector<nlohmann::json> fake_events() const {
        std::vector<nlohmann::json> out;
        std::istringstream in(read_file(fake_log_));
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    fs::path fake_log_;
};

// What the fake returns for any audio. The empty text and the gap before 没有词 come back unchanged.
const std::vector<SubWord> kWords = {{"你好", 0.0, 0.5}, {"世界", 0.5, 1.25}, {"", 1.25, 1.5}, {"没有词", 2.0, 3.5}};

}  // namespace

TEST_F(Script, OneEngineOneModelLoadAcrossRequests) {
    LogCapture logs;
    for (const char* name : {"a.wav", "b.wav"}) {
        auto words = transcribe_local(scratch_dir() / name, "small");
        ASSERT_TRUE(words) << app_error_text(words.error());
        EXPECT_EQ(*words, kWords);
    }
    // Two requests start one engine and load the model once, giving three events: one load and two
    // transcribes.
    EXPECT_EQ(logs.count("sidecar 已启动"), 1u);
    // The script is written into the data folder, byte for byte as embedded, before it is run.
    EXPECT_EQ(read_file(data_folder() / "whisper_sidecar.py"), whisper_sidecar_script());

    auto events = fake_events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], nlohmann::json::parse(R"({"event":"load","model":"small","device":"auto","compute_type":"auto"})"));
    auto settings = nlohmann::json::parse(
        R"({"language":"zh","beam_size":5,"word_timestamps":true,"vad_filter":true,"vad_parameters":{"min_silence_duration_ms":200}})");
    for (int i : {1, 2}) {
        EXPECT_EQ(events[i]["event"], "transcribe");
        EXPECT_EQ(events[i]["settings"], settings);
    }
    // The audio path reaches faster_whisper exactly as given.
    EXPECT_EQ(events[2]["audio"], (scratch_dir() / "b.wav").string());

    // Another model replaces the loaded one.
    ASSERT_TRUE(transcribe_local(scratch_dir() / "c.wav", "medium"));
    events = fake_events();
    // Five events, because the switch to medium adds a load as well as a transcribe.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3]["event"], "load");
    EXPECT_EQ(events[3]["model"], "medium");
}

TEST_F(Script, ErrorReplies) {
    // The fake raises for boom.wav, and the exception type and message come back as the error
    // text.
    auto r = transcribe_local(scratch_dir() / "boom.wav", "small");
    ASSERT_FALSE(r);
    EXPECT_EQ(app_error_text(r.error()), "asr: faster-whisper: ValueError: cannot decode 音频");
    // A load the engine refuses still counts as done.
    EXPECT_EQ(sidecar_load_model("broken-model"), Status{});
}

TEST_F(Script, LineProtocol) {
    fs::path script = scratch_dir() / "whisper_sidecar.py";
    write_file(script, std::string(whisper_sidecar_script()));
    // Runs the script directly and closes stdin after writing every line, so it answers all of
    // them and exits with 0.
    auto child = process::spawn({"/usr/bin/python3", script.string()},
                                {.pipe_stdin = true, .pipe_stdout = true, .pipe_stderr = true});
    ASSERT_TRUE(child);
    // Blank lines get no reply. The other lines give a parse error, a missing-audio error, the
    // fake's load failure, ok for a load without a model (which loads small), and words for a
    // request whose empty model keeps small loaded.
    std::string input =
        "\n   \nnot json\n{\"language\":\"zh\"}\n{\"cmd\":\"load\",\"model\":\"broken\"}\n{\"cmd\":\"load\"}\n"
        "{\"audio\":\"/x/a.wav\",\"model\":\"\"}\n";
    ASSERT_EQ(::write(child->in_fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(child->in_fd);
    std::string out = process::read_all(child->out_fd);
    std::string err = process::read_all(child->err_fd);
    ::close(child->out_fd);
    ::close(child->err_fd);
    EXPECT_EQ(process::wait_child(child->pid).code, 0);
    EXPECT_EQ(out,
              "{\"error\": \"bad request json: Expecting value: line 1 column 1 (char 0)\"}\n"
              "{\"error\": \"缺少 audio 参数\"}\n"
              "{\"error\": \"RuntimeError: cannot load broken\"}\n"
              "{\"ok\": true}\n"
              "{\"words\": [{\"text\": \"你好\", \"start\": 0.0, \"end\": 0.5}, "
              "{\"text\": \"世界\", \"start\": 0.5, \"end\": 1.25}, {\"text\": \"\", \"start\": 1.25, \"end\": 1.5}, "
              "{\"text\": \"没有词\", \"start\": 2.0, \"end\": 3.5}]}\n");
    // Progress goes to stderr only. The failed load prints no ready line, and the audio request
    // loads nothing more.
    EXPECT_EQ(err,
              "[whisper_sidecar] 加载模型 broken …（device/compute=auto）\n"
              "[whisper_sidecar] 加载模型 small …（device/compute=auto）\n"
              "[whisper_sidecar] 模型 small 就绪，常驻内存\n");
}
