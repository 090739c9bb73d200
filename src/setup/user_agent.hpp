#pragma once
#include <string>

namespace zn::setup {

// "zentrik/<application version>": the user agent of the setup downloads and
// the update check.
std::string app_user_agent();

}  // namespace zn::setup
