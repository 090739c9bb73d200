/*
 * Builds the help text as aligned columns from a fixed table. Alignment counts terminal columns
 * through display_width, where characters in the listed East Asian ranges count as two, so Chinese
 * text lines up with ASCII. Each row prints its section heading when it has one, then the option
 * padded to 22 columns. After that comes either the bare description, or the description padded to
 * the default column followed by the default.
 */
#include "cli/usage.hpp"

#include <cstdio>

#include "text/utf8.hpp"

namespace zn::cli {

namespace {

// Characters outside these ranges count as one column, including emoji and combining marks.
bool is_wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

constexpr std::size_t OPTION_COLUMN = 22;
// Where the defaults start, counted from the end of the option column.
constexpr std::size_t DEFAULT_COLUMN = 36;

struct OptionLine {
    std::string_view heading;  // empty: same section as the line before
    std::string_view option;
    std::string_view description;
    std::string_view fallback;  // empty: no default shown
    bool early = false;         // the default starts one column earlier
};

// Rows print in this order; a row with an empty heading continues the section above it.
constexpr OptionLine LINES[] = {
    {"【必填】", "--video / -v", "输入视频文件路径", ""},
    {"【声音】", "--mode / -m", "original（原声）/ clone（AI声）", "[默认: 配置值]", true},
    {"", "--voice", "AI声模式下的 voice_id", "[默认: 配置当前音色]", true},
    {"", "--tts-model", "MiniMax TTS 模型，如 speech-2.8-hd", "[默认: 配置值]"},
    {"", "--tts-speed", "TTS 语速", "[默认: 配置值]"},
    {"【语音识别】", "--whisper / -w", "模型: small / medium / large-v3", "[默认: 配置值]"},
    {"", "--compute", "精度: auto / float16 / int8", "[默认: 配置值]"},
    {"【间隙处理】", "--gap / -g", "间隙自动勾选阈值(秒)，0=不勾选", "[默认: 配置值]"},
    {"【字幕样式】", "--burn-subs", "是否烧录字幕: true / false", "[默认: 配置值]"},
    {"", "--sub-bg", "字幕背景: true / false", "[默认: 配置值]"},
    {"", "--sub-size", "字号", "[默认: 配置值]"},
    {"", "--sub-color", "字体颜色，如 #FFFFFF", "[默认: 配置值]"},
    {"", "--sub-outline", "描边宽度", "[默认: 配置值]"},
    {"", "--sub-outline-color", "描边颜色，如 #000000", "[默认: 配置值]"},
    {"【输出】", "--output / -o", "输出目录", "[默认: 视频同目录]"},
    {"【API Key】", "--ds-key", "DeepSeek API Key", "[默认: 环境变量/配置]"},
    {"", "--mm-key", "MiniMax API Key", "[默认: 环境变量/配置]"},
};

// A cell already at or past the width gets no padding, so the next cell follows directly; e.g.
// "--sub-outline-color" is 19 columns and gets 3 spaces.
void pad_to(std::string& out, std::string_view cell, std::size_t width) {
    out += cell;
    for (std::size_t w = display_width(cell); w < width; ++w) out += ' ';
}

}  // namespace

std::size_t display_width(std::string_view s) {
    std::size_t w = 0;
    for (char32_t c : text::utf8_decode(s)) w += is_wide(c) ? 2 : 1;
    return w;
}

std::string cli_usage_text() {
    std::string out =
        "Zentrik — 命令行模式\n"
        "\n"
        "入口：\n"
        "  zentrik --video <视频路径> [参数...]\n"
        "  （传了 --video 则进入命令行出片，不传则启动图形界面）\n"
        "\n";
    for (const auto& l : LINES) {
        if (!l.heading.empty()) {
            out += l.heading;
            out += '\n';
        }
        out += "  ";
        pad_to(out, l.option, OPTION_COLUMN);
        if (l.fallback.empty()) {
            out += l.description;
        } else {
            // E.g. a description of two Chinese characters is 4 columns and is padded with 32
            // spaces to 36, or 35 for an early row.
            pad_to(out, l.description, DEFAULT_COLUMN - (l.early ? 1 : 0));
            out += l.fallback;
        }
        out += '\n';
    }
    out +=
        "\n"
        "示例：\n"
        "  zentrik -v ~/讲课.mp4\n"
        "  zentrik -v ~/讲课.mp4 -m clone --voice zh-CN-XiaoxiaoNeural --gap 3\n"
        "  zentrik -v ~/讲课.mp4 -m original -w medium --sub-size 56 -o ~/out/\n";
    return out;
}

void print_cli_help() {
    auto text = cli_usage_text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace zn::cli
