/*
 * Tests API key lookup and the secrets file kept in the data folder. Lookup prefers a usable
 * environment variable over the file. Any unusable file reads as empty. Writes come out sorted,
 * pretty-printed and owner-only (0600), and concurrent stores must all survive.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "config_store/api_keys.hpp"
#include "config_store/folders.hpp"
#include "support/scratch.hpp"

using namespace zn;
namespace fs = std::filesystem;

namespace {
// Unwrapped with value(), so every test here requires secrets_path to succeed.
fs::path secrets_file() { return secrets_path().value(); }
unsigned mode_of(const fs::path& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    // Masks to the permission bits, so a result of 0600 means owner read and write only.
    return st.st_mode & 0777;
}
}  // namespace

// A variable is used unchanged, spaces included, when it is non-blank. A blank one, or one holding
// an invalid byte, falls back to the stored key.
TEST(ApiKeys, EnvironmentFirstUnlessBlank) {
    test::write_file(secrets_file(), R"({"apikey-deepseek": "stored", "apikey-custom_api": "c"})");
    ::setenv("DEEPSEEK_API_KEY", "   ", 1);
    EXPECT_EQ(lookup_api_key("deepseek"), "stored");
    ::setenv("DEEPSEEK_API_KEY", " env-key ", 1);
    EXPECT_EQ(lookup_api_key("deepseek"), " env-key ");
    ::setenv("DEEPSEEK_API_KEY", "bad\xff", 1);
    EXPECT_EQ(lookup_api_key("deepseek"), "stored");
    ::unsetenv("DEEPSEEK_API_KEY");
    // Ids without a variable only look in the file; ids match exactly.
    EXPECT_EQ(lookup_api_key("custom_api"), "c");
    EXPECT_EQ(lookup_api_key("DeepSeek"), std::nullopt);
    EXPECT_EQ(api_key_env_var("custom_api"), std::nullopt);
    EXPECT_EQ(api_key_env_var("aliyun"), "ALIYUN_BAILIAN_API_KEY");
}

TEST(ApiKeys, UnusableFilesReadAsEmpty) {
    // A JSON array, a non-string value, trailing text, a byte-order mark, an empty file and
    // invalid UTF-8 each make the whole file read as empty.
    const char* texts[] = {
        R"(["apikey-deepseek"])", R"({"apikey-deepseek": 5})", R"({"apikey-deepseek": "k"} x)",
        "\xEF\xBB\xBF{\"apikey-deepseek\": \"k\"}", "", "{\"apikey-deepseek\": \"\xff\"}",
    };
    for (const char* t : texts) {
        test::write_file(secrets_file(), t);
        EXPECT_TRUE(load_secrets().empty()) << t;
        EXPECT_EQ(lookup_api_key("deepseek"), std::nullopt) << t;
    }
    // Storing over an unusable file starts from that empty reading, so "other" is dropped and only
    // the new key is written.
    test::write_file(secrets_file(), R"({"apikey-deepseek": 5, "other": "x"})");
    ASSERT_TRUE(store_api_key("zhipu", "z"));
    EXPECT_EQ(test::read_file(secrets_file()), "{\n  \"apikey-zhipu\": \"z\"\n}");
    // Of duplicate keys the last one wins, and an empty value is kept.
    test::write_file(secrets_file(), R"( {"a": "1", "a": "2", "apikey-x": ""} )");
    EXPECT_EQ(load_secrets(), (SecretsMap{{"a", "2"}, {"apikey-x", ""}}));
    EXPECT_EQ(lookup_api_key("x"), "");  // a stored empty text still counts
}

TEST(ApiKeys, StoreAndRemoveWriteOwnerOnlySortedFiles) {
    // The data folder must not exist yet, so the store has to create it.
    ASSERT_FALSE(fs::exists(data_dir().value()));
    ASSERT_TRUE(store_api_key("minimax", "m\"1"));
    EXPECT_EQ(test::read_file(secrets_file()), "{\n  \"apikey-minimax\": \"m\\\"1\"\n}");
    EXPECT_EQ(mode_of(secrets_file()), 0600u);

    // Wider rights of an existing file are narrowed; unknown entries survive.
    test::write_file(secrets_file(), R"({"zz": "keep", "apikey-minimax": "m"})");
    // Widened to 0644 here; the next store must narrow it back to 0600.
    fs::permissions(secrets_file(), fs::perms(0644));
    ASSERT_TRUE(store_api_key("aliyun", "a"));
    EXPECT_EQ(test::read_file(secrets_file()),
              "{\n  \"apikey-aliyun\": \"a\",\n  \"apikey-minimax\": \"m\",\n  \"zz\": \"keep\"\n}");
    EXPECT_EQ(mode_of(secrets_file()), 0600u);

    ASSERT_TRUE(save_secrets({{"apikey-aliyun", "a"}}));
    // Removing an id with no stored key still succeeds.
    ASSERT_TRUE(remove_api_key("nothing"));
    ASSERT_TRUE(remove_api_key("aliyun"));
    EXPECT_EQ(test::read_file(secrets_file()), "{}");
}

// Eight threads each store a distinct key. All eight must remain, which needs each
// read-modify-write of the file to exclude the others.
TEST(ApiKeys, ConcurrentStoresAreAllKept) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] { EXPECT_TRUE(store_api_key("p" + std::to_string(i), "k")); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(load_secrets().size(), 8u);
}
