#pragma once
// Shared pieces of the speech-synthesis tests: a tiny MP3 the fakes answer
// with, the check of a finished clip, the folder listing that shows no
// temporary file was left behind, and a result's display text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "fakes/http_server.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"
#include "text/digest.hpp"

namespace zn::test {

// A quarter second of tone as 24 kHz mono MP3, the way the services send it.
inline std::string tiny_mp3() {
    static const std::string bytes = [] {
        auto p = make_tone(scratch_dir() / "fixture" / "tiny.mp3", 0.25, 440, 24000, 1);
        return read_file(p);
    }();
    return bytes;
}

// The clip is what every synthesis promises: MP3, 32 kHz, mono.
inline void expect_speech_mp3(const std::filesystem::path& p) {
    ASSERT_TRUE(std::filesystem::exists(p)) << p;
    auto facts = probe_media(p);
    EXPECT_EQ(facts.format, "mp3");
    auto audio = facts.first("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codec, "mp3");
    EXPECT_EQ(audio->sample_rate, 32000);
    EXPECT_EQ(audio->channels, 1);
    EXPECT_GT(facts.duration, 0.1);
}

// Names in a folder, sorted (hidden files included).
inline std::vector<std::string> folder_names(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    if (!std::filesystem::exists(dir)) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// "(success)", or the failure's display text.
inline std::string text_of(const Status& s) { return s ? "(success)" : app_error_text(s.error()); }

// A MiniMax synthesis answer carrying `audio` (a small MP3 by default).
inline FakeResponse minimax_audio_reply(const std::string& audio = tiny_mp3()) {
    return FakeResponse::json(200, R"({"data":{"audio":")" + text::hex_text(audio) + R"("},"base_resp":{"status_code":0}})");
}

}  // namespace zn::test
