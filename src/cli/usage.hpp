#pragma once
// The command-line usage text ("-h" / "--help").
#include <string>
#include <string_view>

namespace zn::cli {

// Terminal columns of a text: East Asian wide and full-width characters take two.
std::size_t display_width(std::string_view s);

// The whole usage text, ending with a line feed.
std::string cli_usage_text();
// Prints it on standard output.
void print_cli_help();

}  // namespace zn::cli
