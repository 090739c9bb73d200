#pragma once
// open_dir, open_result, open_url and open_external_url, through the call's opener.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "core/error.hpp"

namespace zn::commands {

// The maker's web site followed by the page path ("/" put in front when missing).
std::string maker_page_url(std::string_view page);
// Begins with "https://" or "http://" (lower case, byte for byte).
bool is_web_address(std::string_view url);

Result<nlohmann::ordered_json> cmd_open_dir(const Call& call);
Result<nlohmann::ordered_json> cmd_open_result(const Call& call);
Result<nlohmann::ordered_json> cmd_open_url(const Call& call);
Result<nlohmann::ordered_json> cmd_open_external_url(const Call& call);

}  // namespace zn::commands
