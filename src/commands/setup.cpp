/*
 * Runs the dependency setup as a command and registers the setup commands: detect_env and
 * set_tool_path as Serial, setup_deps and check_update as Async.
 */
#include "commands/setup.hpp"

#include "commands/args.hpp"
#include "commands/command_modules.hpp"
#include "commands/tools.hpp"
#include "setup/run_setup.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_setup_deps(const Call& call) {
    setup::SetupOptions options;
    options.include_local = ZN_TRY(arg_flag(call, "includeLocal"));
    // The call's event sink is passed on to run_setup. A setup failure becomes the command's
    // error; success answers null.
    ZN_CHECK(setup::run_setup(options, call.events));
    return nullptr;
}

void register_setup_commands(CommandTable& t) {
    t.emplace("detect_env", Command{CommandKind::Serial, cmd_detect_env});
    t.emplace("set_tool_path", Command{CommandKind::Serial, cmd_set_tool_path});
    t.emplace("setup_deps", Command{CommandKind::Async, cmd_setup_deps});
    t.emplace("check_update", Command{CommandKind::Async, cmd_check_update});
}

}  // namespace zn::commands
