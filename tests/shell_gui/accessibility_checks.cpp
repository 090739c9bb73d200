// The windows as a screen reader meets them in the real shell: the
// accessibility tree read over AT-SPI (WebKitGTK exposes its pages there)
// with a lecture's rows in the editor, the API-key dialog with one key
// stored, and the environment dialog on a machine with ffmpeg.
//
//   xvfb-run -a dbus-run-session -- zentrik_gui_accessibility <path of zentrik>
#include <algorithm>
#include <cstdlib>

#include "driver/a11y_tree.hpp"
#include "driver/gui_driver.hpp"
#include "support/scratch.hpp"

using namespace zn::shell;
using namespace zn::gui_test;

namespace {

// The roles of what can be worked: each needs a name a screen reader says.
const std::vector<std::string> kControlRoles = {
    "push button", "toggle button", "check box", "radio button", "entry", "password text", "spin button",
    "slider", "combo box", "menu item", "link", "list box", "tab",
};

// The provider rows of the API-key dialog: label and what its key is called.
const std::vector<std::pair<std::string, std::string>> kProviders = {
    {"DeepSeek", "API Key"}, {"MiniMax", "API Key"}, {"阿里云百炼", "百炼 API Key"},
    {"火山引擎", "访问令牌（Access Token）"}, {"智谱 GLM", "API Key"}, {"小米 MiMo", "API Key"},
};

json row(bool gap, const char* text, double start, double end) {
    return {{"isGap", gap}, {"text", text}, {"start", start}, {"end", end}, {"checked", true}, {"speed", 1},
            {"muted", true}, {"aiMuted", false}, {"hidden", false}};
}

void prepare(Fixture& fx) {
    setenv("DEEPSEEK_API_KEY", "sk-test", 1);
    json cfg = {{"version", 1}, {"voices", {{"mode", "clone"}, {"source", "minimax"}, {"minimax_current", "v1"}}}};
    zn::test::write_file(fx.data / "app-config.json", cfg.dump());
    make_video(fx.videos / "讲课.mp4", 6.0);
    // A saved edit, restored when the lecture opens: three subtitle rows with
    // gaps between them, one with a proof-reading finding, one gap to speak into.
    json rows = json::array({row(false, "同学们好。", 0.3, 1.6), row(true, "", 1.6, 2.0),
                             row(false, "今天讲卷积。", 2.0, 3.4), row(true, "这里补一句", 3.4, 4.1),
                             row(false, "先看定义。", 4.1, 5.8)});
    rows[2]["suspects"] = json::array({{{"original", "卷积"}, {"suggestion", "卷积定理"}}});
    zn::test::write_file(fx.videos / "讲课_缓存" / "字幕" / "subs_edited.json",
                         json{{"rows", rows}, {"voiceMode", "clone"}, {"voiceSource", "minimax"}}.dump());
}

// The main window's node in a fresh reading, once `ready` holds in it (the
// tree follows the page a moment later); null when it never does.
json main_window(const std::function<bool(const json&)>& ready, std::string& problem) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        json window = find_node(read_accessibility_tree(&problem), "frame", "Zentrik");
        if (!window.is_null() && ready(window)) return window;
        iterate_until([] { return false; }, std::chrono::milliseconds(500));
    }
    return json();
}

// "role 'name'" of each node, for the details of a failed check.
std::string listed(const std::vector<json>& nodes) {
    std::string out;
    for (const auto& n : nodes) out += n.value("role", "") + " '" + n.value("name", "") + "' '" + n.value("text", "") + "'; ";
    return out.empty() ? "(none)" : out;
}

bool is_control(const json& n) {
    return std::find(kControlRoles.begin(), kControlRoles.end(), n.value("role", "")) != kControlRoles.end();
}

// Chooses a menu entry the way a click does.
void choose(Shell& shell, const std::string& menu, const std::string& entry) {
    eval(shell, "main",
         "const item = (role, name) => [...document.querySelectorAll(`[role=${role}]`)]"
         "  .find((e) => e.firstElementChild ? e.firstElementChild.textContent.trim() === name : e.textContent.trim() === name);"
         "item('menuitem', menu).click(); await new Promise((r) => setTimeout(r, 50));"
         "item('menuitem', entry).click(); return true;",
         {{"menu", menu}, {"entry", entry}});
}

// The dialog of that name in a fresh reading, once it reads `text`; null when it is not there.
json dialog_reading(const std::string& name, const std::string& text, std::string& problem) {
    json dialog;
    main_window([&](const json& w) {
        dialog = find_node(w, "dialog", name);
        return reads(dialog, text);
    }, problem);
    return dialog;
}

// A row of a dialog: the group its heading names (null when there is none).
json group_named(const json& dialog, const std::string& heading) {
    auto groups = find_nodes(dialog, [&](const json& n) {
        return n.value("name", "") == heading && n.value("role", "") != "heading" && !find_node(n, "heading", heading).is_null();
    });
    return groups.empty() ? json() : groups.front();
}

void close_dialog(Shell& shell) {
    eval(shell, "main", "document.querySelector('.dlg-layer').click(); return true;");
    wait_true(shell, "main", "!document.querySelector('.dlg-layer')", 5);
}

void check_editor(Shell& shell, const Fixture& fx) {
    drop_on(shell, "manual", {(fx.videos / "讲课.mp4").string()});
    bool restored = wait_true(shell, "main", "document.querySelectorAll('.row').length === 5", 60);
    check("the lecture's saved rows are in the editor", restored);
    if (!restored) return;
    std::string problem;
    json window = main_window([](const json& w) { return reads(w, "字幕数量: 3"); }, problem);
    check("the main window is in the accessibility tree", !window.is_null(), problem);
    if (window.is_null()) return;

    auto counts = find_nodes(window, [](const json& n) { return n.value("text", "") == "字幕数量: 3"; });
    check("the row count is read, as a status", !counts.empty() && counts.front().value("role", "") == "status bar",
          listed(counts));

    json bar = find_node(window, "menu bar", "菜单栏");
    auto titles = find_nodes(bar, [](const json& n) { return n.value("role", "") == "menu item"; });
    std::vector<std::string> names;
    for (const auto& t : titles) names.push_back(t.value("name", ""));
    check("the menus are a menu bar of menu items", names == std::vector<std::string>{"文件", "设置", "帮助"}, listed(titles));

    auto nameless = find_nodes(window, [](const json& n) {
        return is_control(n) && n.value("showing", false) && n.value("name", "").empty();
    });
    auto controls = find_nodes(window, [](const json& n) { return is_control(n) && n.value("showing", false); });
    check("no showing control of the main window with rows is without a name (" + std::to_string(controls.size()) +
              " controls)",
          nameless.empty() && controls.size() > 20, listed(nameless));
    for (const char* name : {"保留第 3 行", "开头往前 0.5s（联动上一项结尾）", "AI 质检：本行有疑似错误，悬停查看",
                             "间隙倍速 0.1~99（打勾才在出片生效；预览也按此倍速，预览最高约 16×）"}) {
        check(std::string("the editor reads the control '") + name + "'",
              !find_nodes(window, [&](const json& n) { return is_control(n) && n.value("name", "") == name; }).empty());
    }
}

void check_api_keys(Shell& shell) {
    choose(shell, "设置", "API Key / 令牌");
    bool shown = wait_true(shell, "main",
                           "document.querySelector('[data-provider=deepseek] [data-status]')?.textContent.trim() === '已配置'", 20);
    check("the API-key dialog shows DeepSeek's stored key", shown);
    std::string problem;
    json dialog = dialog_reading("API Key / 令牌", "已配置", problem);
    check("the API-key dialog is in the tree", !dialog.is_null(), problem);
    for (const auto& [label, enter] : kProviders) {
        // Each provider's row: a group named by its heading, its state read beside it.
        json group = group_named(dialog, label);
        std::string state = label == "DeepSeek" ? "已配置" : "未配置";
        check("the API-key dialog reads " + label + " as a heading with '" + state + "' beside it",
              !group.is_null() && reads(group, state), group.dump().substr(0, 300));
        check("its save button says for whom: 保存 " + label + " 的 " + enter,
              !find_node(group, "push button", "保存 " + label + " 的 " + enter).is_null());
    }
    close_dialog(shell);
}

void check_environment(Shell& shell) {
    choose(shell, "设置", "环境设置");
    bool shown = wait_true(shell, "main", "document.querySelector('[data-row=ffmpeg] [data-badge]')?.textContent.includes('已就绪')", 30);
    check("the environment dialog finds ffmpeg", shown);
    std::string problem;
    json ffmpeg = group_named(dialog_reading("环境设置", "已就绪", problem), "FFmpeg");
    check("the environment dialog reads FFmpeg as a heading with '✓ 已就绪' beside it",
          !ffmpeg.is_null() && reads(ffmpeg, "✓ 已就绪"), problem + ffmpeg.dump().substr(0, 300));
    close_dialog(shell);
}

void checks(Shell& shell, const Fixture& fx) {
    bool up = wait_true(shell, "main", "document.querySelector('[data-zone=manual]')", 30);
    check("the main window's page is up", up);
    if (!up) return;
    check_editor(shell, fx);
    check_api_keys(shell);
    check_environment(shell);
}

}  // namespace

int main(int argc, char** argv) { return run_program(argc, argv, checks, prepare); }
