/*
 * Tests detect_noise through handle_invoke, where the answer arrives through a settle callback
 * that fulfils a promise. A noisy 11-second video answers true and a quiet one answers false. A
 * missing file or a missing videoPath key rejects the call with its error text.
 */
#include <gtest/gtest.h>

#include <future>

#include "commands/dispatcher.hpp"
#include "support/media_fixtures.hpp"
#include "support/recording_sink.hpp"
#include "support/scratch.hpp"

using namespace zn::commands;
using nlohmann::json;

namespace {

// Calls detect_noise and checks that the dispatcher returned before answering.
Answer detect(json args) {
    zn::test::RecordingSink sink;
    std::promise<Answer> answered;
    auto answer = answered.get_future();
    EXPECT_TRUE(handle_invoke("detect_noise", std::move(args), sink,
                              [&](Answer a) { answered.set_value(std::move(a)); }));
    // get() blocks until the callback has run; if it is never called, the test hangs here.
    return answer.get();
}

}  // namespace

TEST(DetectNoise, AnswersTheNoiseCheck) {
    auto dir = zn::test::scratch_dir();
    auto noisy = zn::test::make_noise_video(dir / "noisy.mp4", 11.0, false);
    auto quiet = zn::test::make_noise_video(dir / "quiet.mp4", 11.0, true);
    EXPECT_EQ(detect(json{{"videoPath", noisy.string()}}), Answer(true));
    EXPECT_EQ(detect(json{{"videoPath", quiet.string()}}), Answer(false));
}

TEST(DetectNoise, FailuresRejectTheCall) {
    auto missing = detect(json{{"videoPath", (zn::test::scratch_dir() / "nope.mp4").string()}});
    ASSERT_FALSE(missing);
    // A missing file fails while being read by ffmpeg, so the error has the "ffmpeg: " prefix.
    EXPECT_TRUE(missing.error().starts_with("ffmpeg: ")) << missing.error();

    auto no_arg = detect(json::object());
    ASSERT_FALSE(no_arg);
    EXPECT_EQ(no_arg.error(),
              "invalid args `videoPath` for command `detect_noise`: command detect_noise missing required key "
              "videoPath");
}
