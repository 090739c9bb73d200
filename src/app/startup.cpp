/*
 * Drives start-up: logging first so that later steps can log, then the per-user folders, then the
 * help text, a headless run when a video option is given, or the windowed application. The result
 * is 0 on success, 1 on a failed headless run, and 2 when no windowed application was given.
 */
#include "app/startup.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "app/log_setup.hpp"
#include "cli/options.hpp"
#include "cli/run_cli.hpp"
#include "cli/usage.hpp"
#include "config_store/folders.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn::app {

namespace {

void print_to(std::FILE* f, const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f);
    std::fflush(f);
}

}  // namespace

int run(const std::vector<std::string>& args, const WindowedApp& windowed) {
    init_logging();
    logging::info("zentrik_lib", "Zentrik 启动", {{"build_id", ZNTK_BUILD_ID}});
    // A folder failure is reported, but start-up goes on.
    if (auto st = ensure_dirs(); !st) print_to(stderr, fmt::format("ensure_dirs failed: {}\n", app_error_text(st.error())));

    for (const auto& a : args) {
        // Help is checked on the raw arguments before option scanning, so it wins over a video
        // option.
        if (a == "-h" || a == "--help") {
            cli::print_cli_help();
            return 0;
        }
    }

    auto opts = cli::scan_cli_options(args);
    if (opts.contains("video")) {
        auto result = cli::run_cli(opts);
        if (result) {
            print_to(stdout, fmt::format("✅ 完成：{}\n", text::path_to_text(*result)));
            return 0;
        }
        print_to(stderr, fmt::format("❌ 失败：{}\n", app_error_text(result.error())));
        return 1;
    }

    if (windowed) return windowed(args);
    // This build has no windowed application.
    print_to(stderr, "图形界面尚未包含在此版本中；命令行出片请用 zentrik --video <视频路径>（详见 zentrik --help）\n");
    return 2;
}

}  // namespace zn::app
