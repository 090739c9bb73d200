// The program's windows as a screen reader meets them: the accessibility tree
// read over AT-SPI by Debian's python3-pyatspi (a11y_tree.py beside this
// file) in a child process, while this thread keeps the main loop running to
// answer it. WebKitGTK's pages appear in it under their window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zn::gui_test {

using nlohmann::json;

// One node per window of this process, each {"role", "name", "text",
// "showing", "children"}; an empty array when the tree could not be read
// (`problem` then says why).
json read_accessibility_tree(std::string* problem = nullptr);

// Presses `keys` on the program as a keyboard does (real X key events; see
// a11y_keys.py for their form: "Tab", "<Shift>Tab", "<Control>m", "Escape",
// "text:…") and answers, for each, where the focus went as a screen reader
// learns it: {"key", "role", "name", "description", "inDialog",
// "dialogShown"}, about the dialog named `dialog`. The window with the
// keyboard focus gets the keys (focus_window). An empty array when the keys
// could not be pressed (`problem` then says why).
json press_keys_reading_focus(const std::string& dialog, const std::vector<std::string>& keys,
                              std::string* problem = nullptr);

// The nodes under `root` (itself included) for which `match` holds, depth first.
std::vector<json> find_nodes(const json& root, const std::function<bool(const json&)>& match);

// The first node of that role and name under `root`, or null.
json find_node(const json& root, const std::string& role, const std::string& name);

// Whether a node under `root` reads `text` (its name or its text holds it).
bool reads(const json& root, const std::string& text);

}  // namespace zn::gui_test
