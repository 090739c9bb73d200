#pragma once
// Phase-1 test set-up: a chat model on the fake HTTP server that answers the
// sentence-building, translation and proof-reading prompts, the configuration
// file, the recognition engine (the real script over the fake faster_whisper
// package) and a seeded recognition cache.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/http_server.hpp"
#include "json/json_write.hpp"
#include "pipeline/work/work_folder.hpp"
#include "core/records.hpp"
#include "support/scratch.hpp"

namespace zn::test {

inline void write_app_config(const nlohmann::json& cfg) {
    write_file(data_folder() / "app-config.json", zn::json::dump(cfg));
}

// A chat model that groups every `words_per_line` words into one sentence,
// translates by prefixing "EN ", and answers proof-reading with `qc_issues`.
class FakeChat {
public:
    std::size_t words_per_line = 2;
    nlohmann::json qc_issues = nlohmann::json::array();
    bool qc_garbage = false;                       // proof-reading answers prose without JSON
    std::chrono::milliseconds group_delay{0};      // each sentence-building request takes this long

    FakeChat() {
        ::setenv("CUSTOM_LLM_API_KEY", "sk-test", 1);
        server.on_request([this](const RecordedRequest& r) { return answer(r); });
    }

    // The configuration keys that point the custom provider at this server.
    nlohmann::json semantic() const {
        return {{"provider", "custom"}, {"custom_base", server.url("/v1")}, {"custom_model", "fake-model"}};
    }

    std::size_t max_pending_groups() const { return max_pending_.load(); }
    std::size_t group_requests() const { return group_requests_.load(); }
    // The word counts of the sentence-building requests, in arrival order.
    std::vector<std::size_t> group_sizes() const {
        std::lock_guard lock(mu_);
        return group_sizes_;
    }

    FakeHttpServer server;

private:
    static FakeResponse reply(const std::string& content) {
        nlohmann::json body{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
        return FakeResponse::json(200, zn::json::dump(body));
    }

    // "[i] ..." lines of a prompt: the count of numbered entries.
    static std::vector<std::string> numbered(const std::string& prompt) {
        static const std::regex line(R"(^\[(\d+)\] (.*?)(?: \(\d+\.\d\ds-\d+\.\d\ds\))?$)");
        std::vector<std::string> out;
        std::size_t pos = 0;
        while (pos <= prompt.size()) {
            auto nl = prompt.find('\n', pos);
            std::string l = prompt.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            std::smatch m;
            if (std::regex_match(l, m, line)) out.push_back(m[2]);
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        return out;
    }

    FakeResponse answer(const RecordedRequest& r) {
        auto body = nlohmann::json::parse(r.body, nullptr, false);
        if (body.is_discarded()) return FakeResponse::status_only(400);
        std::string system = body["messages"][0]["content"];
        std::string user = body["messages"][1]["content"];
        auto items = numbered(user);
        if (system.find("字幕编辑助手") != std::string::npos) return group(items);
        if (system.find("翻译助手") != std::string::npos) {
            nlohmann::json t = nlohmann::json::array();
            for (std::size_t i = 0; i < items.size(); ++i) t.push_back({{"index", i}, {"text", "EN " + items[i]}});
            return reply("```json\n" + zn::json::dump(nlohmann::json{{"translations", t}}) + "\n```");
        }
        if (qc_garbage) return reply("看起来都没问题。");
        return reply(zn::json::dump(nlohmann::json{{"issues", qc_issues}}));
    }

    FakeResponse group(const std::vector<std::string>& words) {
        std::size_t now = ++pending_;
        for (std::size_t seen = max_pending_.load(); now > seen && !max_pending_.compare_exchange_weak(seen, now);) {
        }
        ++group_requests_;
        {
            std::lock_guard lock(mu_);
            group_sizes_.push_back(words.size());
        }
        if (group_delay.count() > 0) std::this_thread::sleep_for(group_delay);
        nlohmann::json sentences = nlohmann::json::array();
        for (std::size_t i = 0; i < words.size(); i += words_per_line) {
            std::size_t last = std::min(words.size(), i + words_per_line) - 1;
            std::string text;
            for (std::size_t k = i; k <= last; ++k) text += words[k];
            sentences.push_back({{"text", text + "。"}, {"start_idx", i}, {"end_idx", last}});
        }
        --pending_;
        return reply("```json\n" + zn::json::dump(nlohmann::json{{"sentences", sentences}}) + "\n```");
    }

    mutable std::mutex mu_;
    std::atomic<std::size_t> pending_{0}, max_pending_{0}, group_requests_{0};
    std::vector<std::size_t> group_sizes_;
};

// The recognition engine: the real script run by python3 over the fake package.
inline void use_fake_whisper(const std::filesystem::path& log) {
    auto pkg = std::filesystem::path(ZNTK_TEST_DATA_DIR) / "fake_faster_whisper";
    ::setenv("PYTHONPATH", pkg.c_str(), 1);
    ::setenv("FAKE_WHISPER_LOG", log.c_str(), 1);
}

// Writes the recognition cache phase 1 would write for this video and label.
inline void seed_word_cache(const std::filesystem::path& video, const std::string& label,
                            const std::vector<SubWord>& words) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const auto& w : words) {
        nlohmann::ordered_json o;
        o["text"] = w.text;
        o["start"] = w.start;
        o["end"] = w.end;
        arr.push_back(o);
    }
    auto md5 = pipeline::file_md5(video).value();
    write_file(pipeline::work_dir_for(video) / "字幕" / pipeline::asr_cache_name(md5, label), zn::json::dump(arr));
}

}  // namespace zn::test
