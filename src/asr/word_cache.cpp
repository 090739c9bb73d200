#include "asr/word_cache.hpp"

#include "asr/words_json.hpp"
#include "fs/state_file.hpp"

namespace zn::asr {

namespace fs = std::filesystem;

std::optional<std::vector<SubWord>> load_word_cache(const fs::path& path) {
    // A cache that cannot be read, is not UTF-8 or does not parse counts as a miss.
    auto text = zn::fs::read_text(path);
    if (!text) return std::nullopt;
    auto words = parse_sub_words(*text);
    if (!words) return std::nullopt;
    return std::move(*words);
}

void store_word_cache(const fs::path& path, const std::vector<SubWord>& words) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    (void)zn::fs::write_replace(path, sub_words_json(words), std::nullopt);
}

}  // namespace zn::asr
