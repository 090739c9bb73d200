#pragma once
// setup_deps (the one-click setup) and check_update.
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "core/error.hpp"

namespace zn::commands {

// Argument: includeLocal (flag). Answers null once everything is in place;
// "setup://progress" events go to the call's sink meanwhile.
Result<nlohmann::ordered_json> cmd_setup_deps(const Call& call);

// No arguments. Answers the UpdateInfo read from the maker's version feed.
Result<nlohmann::ordered_json> cmd_check_update(const Call& call);

}  // namespace zn::commands
