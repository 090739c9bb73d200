// The dialogs from the keyboard in the real shell, as a screen reader user
// meets them: real key presses (X key events), the focus read over AT-SPI
// after each. A dialog opened by its shortcut keeps the focus through 30
// presses of Tab and closes on Escape; Tab reaches the colour fields of the
// subtitle style and a colour typed there is saved; each key field is
// described by whether its key is stored.
//
//   xvfb-run -a dbus-run-session -- zentrik_gui_keyboard <path of zentrik>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "driver/a11y_tree.hpp"
#include "driver/gui_driver.hpp"
#include "support/scratch.hpp"

using namespace zn::shell;
using namespace zn::gui_test;

namespace {

// The roles of what can be worked: where Tab should land.
const std::set<std::string> kControlRoles = {
    "push button", "toggle button", "check box", "radio button", "entry", "password text", "spin button",
    "slider", "combo box", "link",
};

void prepare(Fixture& fx) {
    setenv("DEEPSEEK_API_KEY", "sk-test", 1);
    // The background on, so all three colour fields show.
    json cfg = {{"version", 1},
                {"subtitle", {{"font_size", 48}, {"text_color", "#FFFF00"}, {"bg_enabled", true}, {"bg_color", "#000000"},
                              {"bg_opacity", 0.5}, {"outline_enabled", true}, {"outline_color", "#000000"},
                              {"outline_width", 2}, {"line_offset", 0}}}};
    zn::test::write_file(fx.data / "app-config.json", cfg.dump());
}

std::vector<std::string> repeated(const std::string& key, int times) { return std::vector<std::string>(times, key); }

std::string step_text(const json& s) {
    return s.value("key", "") + " → " + s.value("role", "") + " '" + s.value("name", "") + "'" +
           (s.value("description", "").empty() ? "" : " (" + s.value("description", "") + ")");
}

// The steps that left the dialog or landed on no control, for a failed check's details.
std::string strays(const json& steps) {
    std::string out;
    for (const auto& s : steps)
        if (!s.value("inDialog", false) || !kControlRoles.contains(s.value("role", ""))) out += step_text(s) + "; ";
    return out;
}

json config_file(const Fixture& fx) {
    std::ifstream in(fx.data / "app-config.json");
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

// A dialog opened by its shortcut: Shift+Tab from the dialog goes to its last
// control, Tab from there round to its first, Shift+Tab back to the last;
// then 30 presses of Tab stay on its controls (coming round again), and
// Escape closes it. Answers the steps of the 30 presses.
json tab_round(Shell& shell, const std::string& name, const std::string& shortcut, const std::string& ready,
               const std::string& first, const std::string& last) {
    std::string problem;
    json opened = press_keys_reading_focus(name, {shortcut}, &problem);
    bool up = !opened.empty() && opened.back().value("dialogShown", false) && wait_true(shell, "main", ready, 20);
    check(name + ": its shortcut opens it with the focus inside", up && opened.back().value("inDialog", false),
          problem + opened.dump().substr(0, 300));
    if (!up) return json::array();

    std::vector<std::string> keys{"<Shift>Tab", "Tab", "<Shift>Tab"};
    for (const auto& tab : repeated("Tab", 30)) keys.push_back(tab);
    json steps = press_keys_reading_focus(name, keys, &problem);
    auto named = [&](std::size_t i) { return i < steps.size() ? steps[i].value("name", "") : std::string(); };
    check(name + ": Shift+Tab and Tab go round its ends (" + last + " ⇄ " + first + ")",
          named(0) == last && named(1) == first && named(2) == last, problem + steps.dump().substr(0, 600));
    json tabs = steps.size() == keys.size() ? json(std::vector<json>(steps.begin() + 3, steps.end())) : json::array();
    bool round = false;
    for (std::size_t i = 1; i < tabs.size(); ++i) round = round || tabs[i].value("name", "") == first;
    check(name + ": 30 presses of Tab stay on its controls and come round", tabs.size() == 30 && strays(tabs).empty() && round,
          problem + strays(tabs));

    json closed = press_keys_reading_focus(name, {"Escape"}, &problem);
    bool gone = wait_true(shell, "main", "!document.querySelector('[role=dialog]')", 5);
    check(name + ": Escape closes it", gone && !closed.empty() && !closed.back().value("dialogShown", true),
          problem + closed.dump().substr(0, 300));
    return tabs;
}

void check_api_keys(Shell& shell) {
    json steps = tab_round(shell, "API Key / 令牌", "<Control>m",
                           "document.querySelector('[data-provider=deepseek] [data-status]')?.textContent.trim() === '已配置'",
                           "打开控制台（DeepSeek）", "完成");
    // The round went through every provider's field: each says whether its key is stored.
    for (const auto& [label, state] : {std::pair{"DeepSeek 的 API Key", "已配置"}, std::pair{"MiniMax 的 API Key", "未配置"}}) {
        json field;
        for (const auto& s : steps)
            if (s.value("name", "") == label) field = s;
        check(std::string("the field '") + label + "' is described as " + state,
              field.is_object() && field.value("description", "") == state, field.dump());
    }
}

void check_sub_style(Shell& shell, const Fixture& fx) {
    json steps = tab_round(shell, "字幕样式", "<Control>t", "document.querySelector('[data-field=bg_color_text]')",
                           "字号：48px", "保存");
    std::set<std::string> colours;
    for (const auto& s : steps)
        if (s.value("role", "") == "entry" && std::string(s.value("name", "")).ends_with("颜色")) colours.insert(s.value("name", ""));
    check("Tab reaches the three colour fields", colours == std::set<std::string>{"文字颜色", "背景颜色", "描边颜色"},
          strays(steps) + " colours: " + std::to_string(colours.size()));

    // A colour typed there is the one saved: to the text colour, type, on to "保存", Enter.
    std::string problem;
    press_keys_reading_focus("字幕样式", {"<Control>t"}, &problem);
    wait_true(shell, "main", "document.querySelector('[data-field=text_color_text]')", 20);
    json to_field = press_keys_reading_focus("字幕样式", repeated("Tab", 2), &problem);
    bool on_field = !to_field.empty() && to_field.back().value("name", "") == "文字颜色";
    check("the second Tab is on the text colour", on_field, problem + to_field.dump().substr(0, 400));
    if (!on_field) return;
    // After the field: 背景, 背景颜色, the opacity, 描边, 描边颜色, the width, 关闭, 保存.
    std::vector<std::string> keys{"<Control>a", "text:00ff88"};
    for (const auto& tab : repeated("Tab", 8)) keys.push_back(tab);
    json typed = press_keys_reading_focus("字幕样式", keys, &problem);
    bool on_save = !typed.empty() && typed.back().value("name", "") == "保存";
    check("Tab goes on to 保存", on_save, problem + typed.dump().substr(0, 600));
    press_keys_reading_focus("字幕样式", {"Return"}, &problem);
    bool saved = wait_true(shell, "main", "!document.querySelector('[role=dialog]')", 10);
    json cfg = config_file(fx);
    check("the typed colour is saved", saved && cfg.is_object() && cfg["subtitle"].value("text_color", "") == "#00FF88",
          cfg.is_object() ? cfg["subtitle"].dump() : "no configuration");
}

// Shift+Tab in an open menu list leaves the menus, as Tab does (the engine
// names X's Shift+Tab otherwise than Tab).
void check_menu_leave(Shell& shell) {
    eval(shell, "main", "document.querySelector('.menu-title[tabindex=\"0\"]').focus(); return true;");
    std::string problem;
    json opened = press_keys_reading_focus("", {"Down"}, &problem);
    bool open = wait_true(shell, "main", "document.querySelector('.menu-list')", 5);
    check("Down on a menu title opens its list", open && !opened.empty() && opened.back().value("role", "") == "menu item",
          problem + opened.dump());
    json left = press_keys_reading_focus("", {"<Shift>Tab"}, &problem);
    check("Shift+Tab in the list closes the menus", wait_true(shell, "main", "!document.querySelector('.menu-list')", 5),
          problem + left.dump());
}

void checks(Shell& shell, const Fixture& fx) {
    bool up = wait_true(shell, "main", "document.querySelector('[data-zone=manual]')", 30);
    check("the main window's page is up", up);
    if (!up) return;
    check("the main window has the keyboard", focus_window(shell, "main"));
    check_menu_leave(shell);
    check_api_keys(shell);
    check_sub_style(shell, fx);
    tab_round(shell, "环境设置", "<Control>e",
              "document.querySelector('[data-row=ffmpeg] [data-badge]')?.textContent.includes('已就绪')",
              "🚀 一键下载配置", "完成");
}

}  // namespace

int main(int argc, char** argv) { return run_program(argc, argv, checks, prepare); }
