#pragma once
// A stand-in speech service for the synthesized-voice tests: the user-given
// endpoint (MiniMax protocol) on 127.0.0.1, answering every sentence with the
// MP3 chosen for its text and counting what it was asked.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "config_store/api_keys.hpp"
#include "config_store/app_config.hpp"
#include "fakes/http_server.hpp"
#include "support/scratch.hpp"
#include "text/digest.hpp"

namespace zn::test {

class FakeVoice {
public:
    // `sound_for` answers the MP3 bytes spoken for a text.
    explicit FakeVoice(std::function<std::string(const std::string& text)> sound_for)
        : sound_for_(std::move(sound_for)) {
        server_.on_request([this](const RecordedRequest& req) {
            auto body = nlohmann::json::parse(req.body, nullptr, false);
            std::string text = body.is_object() ? body.value("text", "") : "";
            {
                std::lock_guard lock(mu_);
                ++asked_[text];
            }
            if (text.find("失败") != std::string::npos)
                return FakeResponse::json(200, R"({"base_resp":{"status_code":1020,"status_msg":"blocked"}})");
            return FakeResponse::json(200, R"({"data":{"audio":")" + zn::text::hex_text(sound_for_(text)) +
                                               R"(","status":2},"base_resp":{"status_code":0,"status_msg":"success"}})");
        });
        if (!store_api_key("custom_api", "fake-key")) throw std::runtime_error("cannot store the key");
    }

    // A configuration that synthesizes with this service.
    AppConfig config() const {
        AppConfig cfg;
        cfg.voices.source = VoiceSource::CustomApi;
        cfg.custom_api_base = server_.base_url();
        return cfg;
    }

    std::size_t requests() const { return server_.request_count(); }
    RecordedRequest last_request() const { return server_.requests().back(); }
    std::size_t asked(const std::string& text) const {
        std::lock_guard lock(mu_);
        auto it = asked_.find(text);
        return it == asked_.end() ? 0 : it->second;
    }

private:

    std::function<std::string(const std::string&)> sound_for_;
    mutable std::mutex mu_;
    std::map<std::string, std::size_t> asked_;
    FakeHttpServer server_;  // last: serves at once
};

}  // namespace zn::test
