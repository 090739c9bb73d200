#include <gtest/gtest.h>

#include "config_store/processed_registry.hpp"
#include "support/scratch.hpp"

using namespace zn;
namespace fs = std::filesystem;

TEST(ProcessedRegistry, RecordingReplacesTheVideosEntryAndAppends) {
    auto a = test::scratch_dir() / "a.mp4";
    auto b = test::scratch_dir() / "视频 b.mp4";
    test::write_file(a, "12345");
    test::write_file(b, "1");
    record_processed(a, test::scratch_dir() / "a_AI声.mp4", "m1", "r1");
    record_processed(b, "/out/b_原声.mp4", "m2", "r2");
    record_processed(a, "", "m1", "");  // a preview's record replaces the render's

    auto list = load_processed();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].video_path, b.string());
    EXPECT_EQ(list[0].result_name, "b_原声.mp4");
    EXPECT_EQ(list[1].video_path, a.string());
    EXPECT_EQ(list[1].video_size, 5u);
    EXPECT_EQ(list[1].video_mtime, file_size_mtime(a)->second);
    EXPECT_EQ(list[1].result_name, "");
    EXPECT_EQ(list[1].result_md5, "");
    EXPECT_GT(list[1].processed_at, 1'700'000'000u);

    auto text = test::read_file(processed_path().value());
    EXPECT_EQ(text.substr(0, 8), "[\n  {\n  ");
    EXPECT_NE(text.find("\n    \"video_path\": "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), "\n  }\n]");
}

TEST(ProcessedRegistry, MissingVideoRecordsZeros) {
    record_processed(test::scratch_dir() / "gone.mp4", "x/y.mp4/", "", "");
    auto list = load_processed();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].video_size, 0u);
    EXPECT_EQ(list[0].video_mtime, 0u);
    EXPECT_EQ(list[0].result_name, "y.mp4");
    EXPECT_FALSE(file_size_mtime(test::scratch_dir() / "gone.mp4"));
}

TEST(ProcessedRegistry, UnusableFilesReadAsEmptyAndAreReplaced) {
    const char* entry = R"({"video_path":"v","video_size":1,"video_mtime":2,"video_md5":"","result_name":"r",
                            "result_md5":"","processed_at":3,"extra":[1]})";
    test::write_file(processed_path().value(), std::string("[") + entry + "]");
    ASSERT_EQ(load_processed().size(), 1u);
    const std::string texts[] = {
        "[]", "{}", R"([{"video_path":"v"}])", std::string("[") + entry + "," + R"({"video_path":5})" + "]",
        R"([{"video_path":"v","video_size":-1,"video_mtime":2,"video_md5":"","result_name":"r","result_md5":"","processed_at":3}])",
    };
    for (const auto& t : texts) {
        test::write_file(processed_path().value(), t);
        EXPECT_TRUE(load_processed().empty()) << t;
    }
    record_processed("/v.mp4", "/r.mp4", "", "");
    EXPECT_EQ(load_processed().size(), 1u);
}
