/*
 * Builds the user agent by pasting the ZNTK_VERSION literal after "zentrik/".
 */
#include "setup/user_agent.hpp"

namespace zn::setup {

std::string app_user_agent() { return "zentrik/" ZNTK_VERSION; }

}  // namespace zn::setup
