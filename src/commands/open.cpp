// The opening commands: reveal a file, open a result video, open a page of the
// maker's web site or any http(s) address. They wait for child processes, so
// they run on the dispatcher's serial worker.
#include <sys/stat.h>

#include <fmt/format.h>

#include "commands/args.hpp"
#include "commands/command_modules.hpp"
#include "commands/open.hpp"
#include "endpoints/endpoints.hpp"

namespace zn::commands {

namespace {

// Only existence is checked through stat, so a directory passes as well as a file. Any stat
// failure is reported as not found, with the path in the text.
Status require_existing(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return fail(AppError::NotFound("文件不存在: " + path));
    return {};
}

// An opener failure is rewrapped as a plain message with a prefix for the page; success answers
// null.
Result<nlohmann::ordered_json> open_address(const Call& call, const std::string& url) {
    if (auto st = opener_of(call).open_url(url); !st)
        return fail(AppError::Message("打开浏览器失败: " + st.error().text()));
    return nullptr;
}

}  // namespace

std::string maker_page_url(std::string_view page) {
    // For example, "help" and "/help" both give the maker base followed by "/help", and an empty
    // page gives the base followed by "/".
    std::string path = page.starts_with('/') ? std::string(page) : "/" + std::string(page);
    return endpoints::base(endpoints::MAKER) + path;
}

bool is_web_address(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

Result<nlohmann::ordered_json> cmd_open_dir(const Call& call) {
    std::string path = ZN_TRY(arg_text(call, "path"));
    ZN_CHECK(require_existing(path));
    // No result from reveal is checked here; once the path exists, the command answers null.
    opener_of(call).reveal(path);
    return nullptr;
}

Result<nlohmann::ordered_json> cmd_open_result(const Call& call) {
    std::string path = ZN_TRY(arg_text(call, "path"));
    ZN_CHECK(require_existing(path));
    if (auto st = opener_of(call).open_file(path); !st)
        return fail(AppError::Message("open 失败: " + st.error().text()));
    return nullptr;
}

Result<nlohmann::ordered_json> cmd_open_url(const Call& call) {
    // The "path" argument is always joined onto the maker base, so this command opens only pages
    // of that site.
    std::string page = ZN_TRY(arg_text(call, "path"));
    return open_address(call, maker_page_url(page));
}

Result<nlohmann::ordered_json> cmd_open_external_url(const Call& call) {
    std::string url = ZN_TRY(arg_text(call, "url"));
    // Only http and https addresses reach the opener; anything else is rejected before the opener
    // is called.
    if (!is_web_address(url)) return fail(AppError::Message("仅支持 http/https 链接"));
    return open_address(call, url);
}

void register_open_commands(CommandTable& t) {
    // All four share the one serial worker, so opens run one at a time in the order called.
    t.emplace("open_dir", Command{CommandKind::Serial, cmd_open_dir});
    t.emplace("open_result", Command{CommandKind::Serial, cmd_open_result});
    t.emplace("open_url", Command{CommandKind::Serial, cmd_open_url});
    t.emplace("open_external_url", Command{CommandKind::Serial, cmd_open_external_url});
}

}  // namespace zn::commands
