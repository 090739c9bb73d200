// The engine protocol against a scripted stand-in engine that chooses its
// behaviour from the audio file name of each request.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "asr/local.hpp"
#include "asr/sidecar.hpp"
#include "asr_fixture.hpp"

using namespace zn;
using namespace zn::asr;
using namespace zn::test;
namespace fs = std::filesystem;

namespace {

// Logs "start <pid>", every received line and "reply" after each answer into $STANDIN_LOG.
const std::string kStandIn = R"PY(#!/usr/bin/python3
import json, os, sys, time
if len(sys.argv) > 1:
    sys.exit(3)  # not an interpreter: refuse the probe
log_path = os.environ["STANDIN_LOG"]
def note(b):
    with open(log_path, "ab") as f:
        f.write(b)
note(b"start %d\n" % os.getpid())
out = sys.stdout.buffer
def send(b):
    note(b"reply\n")
    out.write(b)
    out.flush()
for line in sys.stdin.buffer:
    note(b"line " + line)
    req = json.loads(line)
    if req.get("cmd") == "load":
        send(b'{"error": "no model"}\n' if os.environ.get("STANDIN_LOAD_FAILS") else b'{"ok": true}\n')
        continue
    name = os.path.basename(req["audio"])
    if name == "good.wav":
        send('{"words": [{"text": "你好", "start": 0, "end": 0.5, "p": 1}, ["世界", 0.5, 1.25]]}\n'.encode())
    elif name == "slow.wav":
        time.sleep(0.2)
        send(b'{"words": []}\n')
    elif name == "error.wav":
        send('{"error": "显存不足"}\n'.encode())
    elif name == "both.wav":
        send(b'{"words": [{"text": "a", "start": 0, "end": 1}], "error": "bad"}\n')
    elif name == "garbage.wav":
        send(b"not json\n")
    elif name == "long.wav":
        send(("\u5b57" * 400 + "\n").encode())
    elif name == "dupe.wav":
        send(b'{"words": [], "words": []}\n')
    elif name == "exit.wav":
        sys.exit(0)
    elif name == "flaky.wav":
        marker = log_path + ".flaky"
        if not os.path.exists(marker):
            open(marker, "w").close()
            sys.exit(0)
        send(b'{"words": [{"text": "ok", "start": 1, "end": 2}]}\n')
    elif name == "partial.wav":
        out.write(b'{"words": [{"text": "x", "start": 1, "end": 2}]}')
        out.flush()
        sys.exit(0)
    elif name == "badutf8.wav":
        send(b'{"error": "\xff\xfe"}\n')
    elif name == "hang.wav":
        send(b"\xff\n")
        sys.stdin.close()
        while True:
            time.sleep(1)
)PY";

class Sidecar : public ::testing::Test {
protected:
    void SetUp() override {
        log_path_ = scratch_dir() / "standin.log";
        ::setenv("STANDIN_LOG", log_path_.c_str(), 1);
        configure_whisper(write_executable(scratch_dir() / "engine.py", kStandIn).string());
    }
    void TearDown() override { stop_sidecar(); }

    fs::path wav(const std::string& name) const { return scratch_dir() / "audio" / name; }
    std::string log() const { return read_file(log_path_); }
    std::vector<pid_t> started() const {
        std::vector<pid_t> pids;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("start ", 0) == 0) pids.push_back(std::stoi(line.substr(6)));
        return pids;
    }

    fs::path log_path_;
    // Created with the fixture, so the default logger is captured for the whole test.
    LogCapture logs_;
};

// Signal 0 only tests for existence. A zombie still passes that test, so gone also shows the
// process was reaped.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

TEST_F(Sidecar, GoodReplyAndExactRequestBytes) {
    auto words = transcribe_local(wav("good.wav"), "small");
    ASSERT_TRUE(words) << app_error_text(words.error());
    // The first word has an extra key p and the second is an array, yet both parse. The request
    // line is compact JSON with its keys in byte order.
    EXPECT_EQ(*words, (std::vector<SubWord>{{"你好", 0.0, 0.5}, {"世界", 0.5, 1.25}}));
    EXPECT_EQ(log(), "start " + std::to_string(started().at(0)) + "\nline {\"audio\":\"" + wav("good.wav").string() +
                         "\",\"language\":\"zh\",\"model\":\"small\"}\nreply\n");
    EXPECT_EQ(logs_.count("faster-whisper 常驻 sidecar 已启动"), 1u);
    EXPECT_EQ(logs_.count("faster-whisper sidecar: 2 词（model=small）"), 1u);

    // The engine stays: a second request goes to the same process.
    ASSERT_TRUE(transcribe_local(wav("good.wav"), "small"));
    EXPECT_EQ(started().size(), 1u);
    // A preload while the engine runs sends it a load request without starting another process.
    EXPECT_EQ(preload_sidecar("small"), Status{});
    EXPECT_NE(log().find("line {\"cmd\":\"load\",\"model\":\"small\"}\n"), std::string::npos);
}

TEST_F(Sidecar, ReplyErrors) {
    // For both.wav the error field wins even though words are present.
    struct Case {
        const char* audio;
        std::string error;
    } cases[] = {
        {"error.wav", "asr: faster-whisper: 显存不足"},
        {"both.wav", "asr: faster-whisper: bad"},
        {"garbage.wav", "asr: 解析 sidecar 输出失败: {json}；输出前 300 字: not json\n"},
        {"long.wav", "asr: 解析 sidecar 输出失败: {json}；输出前 300 字: "},
        {"dupe.wav", "asr: 解析 sidecar 输出失败: duplicate field `words` at line 1 column 15；输出前 300 字: {\"words\": [], \"words\": []}\n"},
    };
    for (const auto& c : cases) {
        auto r = transcribe_local(wav(c.audio), "small");
        ASSERT_FALSE(r) << c.audio;
        std::string text = app_error_text(r.error());
        // {json} marks where the parser's own message goes, so only the text on either side of it
        // is compared.
        auto json_part = c.error.find("{json}");
        if (json_part == std::string::npos) {
            EXPECT_EQ(text, c.error);
            continue;
        }
        EXPECT_EQ(text.substr(0, json_part), c.error.substr(0, json_part)) << c.audio;
        auto tail = c.error.substr(json_part + 6);
        if (std::string(c.audio) == "long.wav") {
            std::string three_hundred;
            for (int i = 0; i < 300; ++i) three_hundred += "字";
            tail += three_hundred;
        }
        EXPECT_TRUE(text.ends_with(tail)) << text;
    }
    // None of these is a communication failure: one engine served them all.
    EXPECT_EQ(started().size(), 1u);
    EXPECT_EQ(logs_.count("重启重试"), 0u);
}

TEST_F(Sidecar, EngineThatLeavesIsReplacedOnce) {
    // flaky.wav makes the first engine exit. A second one starts and answers, and the restart is
    // logged once.
    auto r = transcribe_local(wav("flaky.wav"), "small");
    ASSERT_TRUE(r) << app_error_text(r.error());
    EXPECT_EQ(*r, (std::vector<SubWord>{{"ok", 1.0, 2.0}}));
    EXPECT_EQ(started().size(), 2u);
    EXPECT_EQ(logs_.count("sidecar 通信失败（sidecar EOF），重启重试"), 1u);

    // An engine that keeps leaving fails the request after the second try.
    auto dead = transcribe_local(wav("exit.wav"), "small");
    ASSERT_FALSE(dead);
    EXPECT_EQ(app_error_text(dead.error()), "asr: sidecar 通信失败: sidecar EOF");
    // Each request gets at most one restart: exit.wav adds one start and one retry log, then
    // fails.
    EXPECT_EQ(started().size(), 3u);
    EXPECT_EQ(logs_.count("重启重试"), 2u);
}

TEST_F(Sidecar, EngineKilledBetweenRequests) {
    ASSERT_TRUE(transcribe_local(wav("good.wav"), "small"));
    pid_t first = started().at(0);
    ::kill(first, SIGKILL);
    while (!gone(first) && ::kill(first, 0) == 0) {
        // Reaped only when the slot drops it; a zombie already refuses input.
        std::string stat = read_file("/proc/" + std::to_string(first) + "/stat");
        if (stat.find(") Z") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto r = transcribe_local(wav("good.wav"), "small");
    ASSERT_TRUE(r) << app_error_text(r.error());
    EXPECT_EQ(started().size(), 2u);
    EXPECT_EQ(logs_.count("重启重试"), 1u);
}

// Output cut short by the engine's exit, with no newline, still counts as the reply.
TEST_F(Sidecar, PartialLineBeforeExitIsTheReply) {
    auto r = transcribe_local(wav("partial.wav"), "small");
    ASSERT_TRUE(r) << app_error_text(r.error());
    EXPECT_EQ(*r, (std::vector<SubWord>{{"x", 1.0, 2.0}}));
}

TEST_F(Sidecar, InvalidUtf8IsACommunicationFailure) {
    auto r = transcribe_local(wav("badutf8.wav"), "small");
    ASSERT_FALSE(r);
    // Bytes that are not valid UTF-8 count as a broken channel and not as a reply error, so the
    // engine is replaced, the retry fails the same way, and the error names the failure.
    EXPECT_EQ(app_error_text(r.error()), "asr: sidecar 通信失败: stream did not contain valid UTF-8");
    EXPECT_EQ(logs_.count("sidecar 通信失败（stream did not contain valid UTF-8），重启重试"), 1u);
    EXPECT_EQ(started().size(), 2u);
}

TEST_F(Sidecar, DroppedEngineThatStaysIsKilledAndReaped) {
    // hang.wav answers with an invalid byte, closes stdin and keeps running. Both dropped engines
    // must be killed and reaped after the 50 ms grace.
    set_sidecar_retire_grace(std::chrono::milliseconds(50));
    auto r = transcribe_local(wav("hang.wav"), "small");
    ASSERT_FALSE(r);
    auto pids = started();
    ASSERT_EQ(pids.size(), 2u);
    // Bounds the wait for the kill that happens in the background.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!gone(pids[0]) || !gone(pids[1])) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone(pids[0]));
    EXPECT_TRUE(gone(pids[1]));
}

TEST_F(Sidecar, ConcurrentRequestsDoNotInterleave) {
    std::thread other([&] { EXPECT_TRUE(transcribe_local(wav("slow.wav"), "small")); });
    EXPECT_TRUE(transcribe_local(wav("slow.wav"), "small"));
    other.join();
    std::string l = log();
    auto first_reply = l.find("reply\n");
    auto second_line = l.find("line ", l.find("line ") + 1);
    // The second request line comes after the first reply, so two threads' requests to one engine
    // are serialized.
    EXPECT_LT(first_reply, second_line);
}

TEST_F(Sidecar, LoadErrorReplyCountsAsSuccess) {
    ::setenv("STANDIN_LOAD_FAILS", "1", 1);
    // An error reply to load still returns success.
    EXPECT_EQ(preload_sidecar("medium"), Status{});
    EXPECT_NE(log().find("line {\"cmd\":\"load\",\"model\":\"medium\"}\n"), std::string::npos);
}

TEST_F(Sidecar, EngineOutlivesTheThreadThatStartedIt) {
    // The start-up preload runs on a thread that ends; recognition comes later from another.
    std::thread preload([] { EXPECT_EQ(preload_sidecar("small"), Status{}); });
    preload.join();
    pid_t engine = started().at(0);
    std::thread job([&] { EXPECT_TRUE(transcribe_local(wav("good.wav"), "small")); });
    job.join();
    EXPECT_EQ(started(), std::vector<pid_t>{engine});
    EXPECT_EQ(logs_.count("重启重试"), 0u);
    // Alive and not a zombie: the engine is not tied to the thread that spawned it.
    EXPECT_EQ(::kill(engine, 0), 0);
    EXPECT_EQ(read_file("/proc/" + std::to_string(engine) + "/stat").find(") Z"), std::string::npos);
}

TEST_F(Sidecar, StopKillsAndWaits) {
    ASSERT_TRUE(transcribe_local(wav("good.wav"), "small"));
    pid_t pid = started().at(0);
    stop_sidecar();
    // Gone right after the call, so stop_sidecar reaped the process before returning.
    EXPECT_TRUE(gone(pid));
    EXPECT_FALSE(sidecar_slot().engine);
}

TEST(SidecarMissing, NoEngineAnywhere) {
    fs::path bin = scratch_dir() / "emptybin";
    fs::create_directories(bin);
    ::setenv("PATH", bin.c_str(), 1);
    ::unsetenv("PYTHONPATH");
    const std::string missing =
        "asr: 未找到本地语音识别引擎（faster-whisper）。请到「菜单 → 设置 → 环境设置」勾选下载本地识别，"
        "或到「识别设置」改用云端识别（阿里云 / 火山，无需下载）";
    // Empty PATH and no PYTHONPATH: recognition and preload both fail with the same not-found
    // text, and no engine is recorded in the slot.
    auto r = transcribe_local(scratch_dir() / "a.wav", "small");
    ASSERT_FALSE(r);
    EXPECT_EQ(app_error_text(r.error()), missing);
    EXPECT_FALSE(sidecar_slot().engine);
    auto p = preload_sidecar("small");
    ASSERT_FALSE(p);
    EXPECT_EQ(app_error_text(p.error()), missing);
}

TEST(SidecarMissing, StartFailureText) {
    // A configured file that cannot be executed is still taken as the packaged engine.
    write_file(scratch_dir() / "not-executable", "x");
    configure_whisper((scratch_dir() / "not-executable").string());
    auto r = transcribe_local(scratch_dir() / "a.wav", "small");
    ASSERT_FALSE(r);
    // The message ends with the text of the error from starting the process.
    EXPECT_EQ(app_error_text(r.error()), "asr: 启动 whisper sidecar 失败: Permission denied");
}
