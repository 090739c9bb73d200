/*
 * Finds the windowed-application module in the running program's folder and wraps it as a
 * WindowedApp callable. Each call of that callable loads the module with dlopen, looks up its
 * entry symbol and passes the arguments through as a C-style argv. When the program's own path
 * cannot be read, the module name is taken relative to the current directory.
 */
#include "app/window_module.hpp"

#include <dlfcn.h>

#include <cstdio>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace zn::app {

std::filesystem::path window_module_path() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path() : self.parent_path()) / kWindowModule;
}

WindowedApp windowed_app_from(std::filesystem::path module) {
    return [module = std::move(module)](const std::vector<std::string>& args) {
        using Entry = int (*)(int, const char* const*);
        // Loaded for the rest of the process; its remaining references to the
        // program's own code resolve against the program itself.
        void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A failed dlopen leaves entry null, so a missing file and a missing symbol both report
        // the dlerror text below.
        auto entry = handle ? reinterpret_cast<Entry>(::dlsym(handle, "zentrik_run_windowed")) : nullptr;
        if (!entry) {
            const char* why = ::dlerror();
            std::fputs(fmt::format("error while running Zentrik: 无法加载图形界面模块 {}（{}）；"
                                   "不开窗口出片请用 zentrik --video <视频路径>（详见 zentrik --help）\n",
                                   text::path_to_text(module), why ? why : "未知原因")
                           .c_str(),
                       stderr);
            return 1;
        }
        std::vector<const char*> argv;
        // The pointers borrow from args, which outlives the call; the array carries no terminating
        // null, only its count is passed.
        for (const auto& a : args) argv.push_back(a.c_str());
        return entry(static_cast<int>(argv.size()), argv.data());
    };
}

}  // namespace zn::app
