#pragma once
// Shared set-up of the setup tests: a download server on 127.0.0.1 that serves
// files with ranges (and scripted answers for single paths), the checksum
// feed for a set of files, and tool look-ups kept away from the machine's own
// ffmpeg and python3.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fakes/http_server.hpp"
#include "text/digest.hpp"
#include "json/json_write.hpp"
#include "setup/transfer.hpp"
#include "support/scratch.hpp"

namespace zn::test {

// Bytes that differ at every offset, so a misplaced range shows.
inline std::string file_bytes(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 253 + seed * 17) & 0xff);
    return s;
}

// {"files":[{"name","size","sha256"}...]} for the given names and contents.
inline std::string feed_json(const std::vector<std::pair<std::string, std::string>>& files) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [name, content] : files)
        list.push_back({{"name", name},
                        {"size", content.size()},
                        {"sha256", zn::text::digest_hex(content, zn::text::DigestKind::Sha256)}});
    return json::dump(nlohmann::ordered_json{{"files", list}});
}

// Serves `files` by path with Range support; `scripted` answers chosen paths
// first (one answer per request, in order; the file serving takes over when
// a path's script runs out). Every request is recorded by `http`.
class DownloadServer {
public:
    using Script = std::function<FakeResponse(const RecordedRequest&)>;

    DownloadServer() {
        http.on_request([this](const RecordedRequest& r) {
            std::unique_lock lock(mu_);
            auto s = scripted_.find(r.path);
            if (s != scripted_.end() && !s->second.empty()) {
                Script next = std::move(s->second.front());
                s->second.erase(s->second.begin());
                lock.unlock();
                return next(r);
            }
            auto f = files_.find(r.path);
            if (f == files_.end()) return FakeResponse::text(404, "no such file");
            return FakeResponse::file(r, f->second);
        });
    }
    void serve(const std::string& path, std::string content) {
        std::lock_guard lock(mu_);
        files_[path] = std::move(content);
    }
    void script(const std::string& path, Script s) {
        std::lock_guard lock(mu_);
        scripted_[path].push_back(std::move(s));
    }
    void script(const std::string& path, FakeResponse r) {
        script(path, [r](const RecordedRequest&) { return r; });
    }
    std::vector<RecordedRequest> requests_for(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (auto& r : http.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    FakeHttpServer http;

private:
    std::mutex mu_;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::vector<Script>> scripted_;
};

// The stall limit of a transfer whose source keeps sending: no pause of a busy
// machine comes near it, so only a client that waits on a source gone silent
// (one that reads past what it asked for) reaches it, and fails.
inline constexpr std::chrono::milliseconds kNeverMet{30'000};
// The stall limit where a source goes silent on purpose: the attempt ends soon.
inline constexpr std::chrono::milliseconds kSoonGivenUp{400};

inline setup::TransferSettings test_transfer(std::chrono::milliseconds stall_limit = kNeverMet) {
    setup::TransferSettings t = setup::default_transfer_settings();
    t.connect_timeout = std::chrono::seconds(5);
    t.stall_limit = stall_limit;
    return t;
}

// PATH of one empty folder and a program folder of the test's own: the
// machine's ffmpeg, ffprobe and python3 are out of sight. Answers that folder.
inline std::filesystem::path isolated_tools() {
    auto empty = scratch_dir() / "empty-path";
    auto tools = scratch_dir() / "tools";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(tools);
    ::setenv("PATH", empty.c_str(), 1);
    ::unsetenv("PYTHONPATH");
    ::unsetenv("ZNTK_PYTHON");
    for (const char* v : {"HF_HOME", "HF_HUB_CACHE"}) ::unsetenv(v);
    return tools;
}

// An interpreter stand-in that passes the faster_whisper probe.
inline const std::string kWhisperPython = "#!/bin/sh\necho PYWOK\n";

}  // namespace zn::test
