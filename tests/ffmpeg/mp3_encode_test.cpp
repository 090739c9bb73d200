/*
 * Checks encode_mp3 against a plain ffmpeg run. For each input, the converted file must be a
 * single 32 kHz mono mp3 stream whose decoded samples match the reference run's in count and lie
 * within 0.3 dB of its level. The reference is built from the same input, the same optional audio
 * filter and the arguments of mp3_tail, so both sides share one definition of the target form. A
 * second test feeds in unreadable input, a file with no sound, a missing folder and a bad filter.
 * Each failure must be of the Ffmpeg kind and carry the text that names its cause.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ffmpeg/mp3_encode.hpp"
#include "ffmpeg/op_args.hpp"
#include "process/child.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn::ffmpeg;
using zn::test::probe_media;
namespace fs = std::filesystem;

namespace {

fs::path dir() { return zn::test::scratch_dir(); }

// The file decoded by the ffmpeg program to 32 kHz mono samples.
std::vector<std::int16_t> samples(const fs::path& p) {
    // Decoding goes through the external ffmpeg program to raw 16-bit little-endian mono on
    // stdout, so the captured bytes are the samples themselves.
    auto out = zn::process::run_capture({"ffmpeg", "-v", "error", "-i", p.string(), "-f", "s16le", "-ac", "1", "-"});
    if (!out || !out->status.success()) throw std::runtime_error("cannot decode " + p.string());
    // The integer division drops an odd trailing byte, so memcpy copies whole samples only.
    std::vector<std::int16_t> s(out->out.size() / 2);
    std::memcpy(s.data(), out->out.data(), s.size() * 2);
    return s;
}

double level_db(const std::vector<std::int16_t>& s) {
    double sum = 0;
    for (auto v : s) sum += double(v) * v;
    // This is the mean square in dB: a constant sample of 1000 gives 10·log10(1e6) = 60 dB. The
    // max with 1 keeps an empty list from dividing by zero, and the 1e-9 keeps log10 finite for
    // pure silence, where it gives -90 dB.
    return 10 * std::log10(sum / double(std::max<std::size_t>(s.size(), 1)) + 1e-9);
}

// What an ffmpeg run with the MP3 tail writes from the same input and filters.
fs::path reference(const fs::path& input, const fs::path& out, std::string_view filter) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-i", input.string()};
    // An empty filter adds no -af, which matches encode_mp3 called without a filter.
    if (!filter.empty()) argv.insert(argv.end(), {"-af", std::string(filter)});
    for (const auto& a : mp3_tail()) argv.push_back(a);
    argv.push_back(out.string());
    auto ran = zn::process::run_capture(argv);
    if (!ran || !ran->status.success()) throw std::runtime_error("reference failed");
    return out;
}

}  // namespace

// The converted file is the one an ffmpeg run writes: same form, as many samples, as loud.
TEST(Mp3Encode, WritesWhatAnFfmpegRunWithTheMp3TailWrites) {
    struct Case {
        const char* name;
        fs::path input;
        std::string_view filter;
    } const cases[] = {
        {"stereo 44.1 kHz wav", zn::test::make_tone(dir() / "stereo.wav", 1.0, 440, 44100, 2), ""},
        {"mono 24 kHz mp3, as speech arrives", zn::test::make_tone(dir() / "speech.mp3", 2.3, 220, 24000, 1), ""},
        {"48 kHz aac, denoised", zn::test::make_tone(dir() / "tone.m4a", 1.5, 330, 48000, 2), kDenoiseFilter},
        {"spoken words, denoised", zn::test::make_speech_wav(dir() / "words.wav", {"Good morning."}), kDenoiseFilter},
        {"a low hum, denoised", zn::test::make_tone(dir() / "hum.wav", 1.0, 40, 44100, 1), kDenoiseFilter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir() / (std::string(c.name) + ".mp3");
        // ASSERT ends the loop at the first case that fails to convert, since every later check
        // reads that file.
        ASSERT_TRUE(encode_mp3(c.input, out, c.filter));
        auto facts = probe_media(out);
        ASSERT_EQ(facts.streams.size(), 1u);
        EXPECT_EQ(facts.streams[0].codec, "mp3");
        EXPECT_EQ(facts.streams[0].sample_rate, 32000);
        EXPECT_EQ(facts.streams[0].channels, 1);
        auto ours = samples(out);
        // The reference gets its own .ref.mp3 name so it does not overwrite the file under test.
        auto theirs = samples(reference(c.input, dir() / (std::string(c.name) + ".ref.mp3"), c.filter));
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_NEAR(level_db(ours), level_db(theirs), 0.3);
    }
    // The filter is really applied: the high-pass takes most of a 40 Hz hum away.
    auto hum = dir() / "hum.wav";
    ASSERT_TRUE(encode_mp3(hum, dir() / "hum_plain.mp3"));
    // This reads the file the loop wrote for the "a low hum, denoised" case, and it must come out
    // at least 6 dB quieter than the same hum converted without a filter.
    EXPECT_LT(level_db(samples(dir() / "a low hum, denoised.mp3")), level_db(samples(dir() / "hum_plain.mp3")) - 6);
}

TEST(Mp3Encode, FailuresNameWhatWentWrong) {
    zn::test::write_file(dir() / "garbage.mp3", "not sound at all");
    auto silent_video = zn::test::make_test_video(dir() / "mute.mp4", zn::test::VideoSpec{.seconds = 0.5, .audio = false});
    auto tone = zn::test::make_tone(dir() / "t.wav", 0.5);
    struct Case {
        fs::path input, output;
        std::string_view filter;
        std::string text;
    } const cases[] = {
        {dir() / "garbage.mp3", dir() / "a.mp3", "", "无法读取 " + (dir() / "garbage.mp3").string()},
        {dir() / "missing.wav", dir() / "b.mp3", "", "无法读取 " + (dir() / "missing.wav").string()},
        {silent_video, dir() / "c.mp3", "", silent_video.string() + " 没有声音"},
        {tone, dir() / "no such folder" / "d.mp3", "", "写入 " + (dir() / "no such folder" / "d.mp3").string() + " 失败"},
        {tone, dir() / "e.mp3", "nosuchfilter=1", "声音滤镜无效"},
    };
    for (const auto& c : cases) {
        auto r = encode_mp3(c.input, c.output, c.filter);
        // ASSERT_FALSE stops before r.error() is read, because that read is only meaningful when
        // the call failed.
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind(), zn::AppError::Kind::Ffmpeg) << c.text;
        // Only containment is checked, so the error may carry more context around the expected
        // words.
        EXPECT_NE(r.error().text().find(c.text), std::string::npos) << r.error().text();
    }
}
