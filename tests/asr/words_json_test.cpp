/*
 * Tests reading the recognition sidecar's output and the on-disk word cache. The sidecar output is
 * accepted either as an object with optional "words" and "error" fields or as a two-element array
 * of word triples and an error. Unknown fields, even repeated ones, are ignored, but a repeated
 * known field is refused as a Json error carrying its position. The cache is written as compact
 * JSON, creating its folders, and reads back equal. Any cache file that is unreadable or malformed
 * loads as absent rather than as an error.
 */
#include <gtest/gtest.h>

#include "asr/word_cache.hpp"
#include "asr/words_json.hpp"
#include "support/scratch.hpp"

using namespace zn;
using namespace zn::asr;
using namespace zn::test;
namespace fs = std::filesystem;

TEST(SidecarOutReader, AcceptedForms) {
    struct Case {
        const char* text;
        std::vector<SubWord> words;
        std::optional<std::string> error;
    } cases[] = {
        {R"({"ok": true})", {}, std::nullopt},
        {" {\"words\": [], \"error\": null}\n", {}, std::nullopt},
        {R"({"words": [{"text": "a", "start": 0, "end": 1.5, "p": 0.9}], "x": 1, "x": 2})", {{"a", 0.0, 1.5}}, std::nullopt},
        {R"([[["b", 1, 2]], "oops"])", {{"b", 1.0, 2.0}}, "oops"},
        {R"({"error": "e", "words": [{"text": "c", "start": 3, "end": 4}]})", {{"c", 3.0, 4.0}}, "e"},
    };
    for (const auto& c : cases) {
        auto out = parse_sidecar_out(c.text);
        ASSERT_TRUE(out) << c.text << ": " << out.error().text();
        EXPECT_EQ(out->words, c.words) << c.text;
        EXPECT_EQ(out->error, c.error) << c.text;
    }
}

TEST(SidecarOutReader, Refused) {
    for (const char* text : {
             R"({"words": [], "words": []})",
             R"({"error": "a", "error": "b"})",
             R"({"words": [{"text": "a", "text": "b", "start": 0, "end": 1}]})",
             R"({"words": [{"text": "a", "start": 0}]})",
             R"({"words": [{"text": "a", "start": "0", "end": 1}]})",
             R"({"words": {}})",
             R"({"error": 5})",
             R"({} x)",
             R"([[], null, 1])",
             "",
         }) {
        auto out = parse_sidecar_out(text);
        EXPECT_FALSE(out) << text;
        if (!out) {
            EXPECT_EQ(out.error().kind(), AppError::Kind::Json);
        }
    }
    // Column 15 is the opening quote of the second "words" key: `{"words": [], ` takes up 14
    // characters.
    EXPECT_EQ(parse_sidecar_out(R"({"words": [], "words": []})").error().text(), "duplicate field `words` at line 1 column 15");
}

TEST(WordCache, WritesCompactShortestNumbersAndReadsBack) {
    fs::path path = scratch_dir() / "work/字幕/asr_0123_small.json";
    std::vector<SubWord> words = {{"你好", 0.0, 2.0}, {"b\"", 0.1, 1234.5678}};
    store_word_cache(path, words);
    // Whole numbers keep a ".0" suffix, other numbers use their shortest form, the quote inside
    // the text is escaped, and the Chinese text is written unescaped.
    EXPECT_EQ(read_file(path), R"([{"text":"你好","start":0.0,"end":2.0},{"text":"b\"","start":0.1,"end":1234.5678}])");
    EXPECT_EQ(load_word_cache(path), words);

    store_word_cache(path, {});
    EXPECT_EQ(read_file(path), "[]");
    EXPECT_EQ(load_word_cache(path), std::vector<SubWord>{});
    // The two stores into a folder that did not exist before leave exactly one file behind, so no
    // side file outlives a write.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST(WordCache, BadFilesAreAbsent) {
    fs::path p = scratch_dir() / "c.json";
    EXPECT_EQ(load_word_cache(p), std::nullopt);
    write_file(p, R"([{"text":"a","start":0,"end":1}])");
    EXPECT_EQ(load_word_cache(p), (std::vector<SubWord>{{"a", 0.0, 1.0}}));
    for (const char* bad : {R"([{"text":"a","start":0}])", R"([{"text":"a","start":0,"end":1}] x)",
                            "[{\"text\":\"\xff\",\"start\":0,\"end\":1}]", R"({"text":"a","start":0,"end":1})"}) {
        write_file(p, bad);
        EXPECT_EQ(load_word_cache(p), std::nullopt) << bad;
    }
    fs::path folder = scratch_dir() / "folder.json";  // a folder where the cache file should be
    fs::create_directories(folder);
    // A directory at the cache path also reads as absent instead of failing.
    EXPECT_EQ(load_word_cache(folder), std::nullopt);
}
