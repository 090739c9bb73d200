/*
 * Entry point that sets process-wide state before handing the argument list to the app runner:
 * SIGPIPE handling, font aliases from the data folder when one exists, and in shell builds the
 * page drawing choice and the windowed module. The runner's result ends the process.
 */
#include <string>
#include <vector>

#include "app/log_setup.hpp"
#include "app/startup.hpp"
#include "config_store/folders.hpp"
#include "platform/font_aliases.hpp"
#include "process/child.hpp"
#ifdef ZNTK_WITH_SHELL
#include "app/window_module.hpp"
#include "shell/drawing.hpp"
#endif

int main(int argc, char** argv) {
    // This runs first, so a write to a closed pipe or socket returns an error instead of killing
    // the process.
    zn::process::ignore_sigpipe();
    std::vector<std::string> args(argv, argv + argc);
    // The burn and the windows find the subtitle's family the same way.
    if (auto data = zn::data_dir()) zn::platform::use_font_aliases(*data);
#ifdef ZNTK_WITH_SHELL
    zn::shell::choose_page_drawing();
    zn::app::end_process(zn::app::run(args, zn::app::windowed_app_from(zn::app::window_module_path())));
#else
    zn::app::end_process(zn::app::run(args));
#endif
}
