// The commands that act on the windows: the preview hand-over and quitting.
#include <cmath>

#include "app/log_setup.hpp"
#include "asr/sidecar.hpp"
#include "commands/args.hpp"
#include "commands/command_modules.hpp"
#include "commands/window_host.hpp"
#include "json/json_write.hpp"
#include "logging/log.hpp"

namespace zn::commands {

namespace {

inline constexpr std::string_view EVENT_PREVIEW_SHOW = "preview://show";
inline constexpr std::string_view EVENT_PREVIEW_CLOSED = "preview://closed";
constexpr std::string_view kNoPreviewWindow = "应用的窗口配置里没有预览窗口（preview），无法打开预览";

// Emits only when the call carries an event sink; without one the event is dropped.
void send(const Call& call, std::string_view event, const std::string& payload) {
    if (call.events) call.events->emit(event, payload);
}

// The arguments are stored in the bridge before any window is touched, so the preview page can
// take them once the show event arrives. Without a windowed app, the command fails with the
// no-preview-window message.
Result<nlohmann::ordered_json> cmd_open_preview_window(const Call& call) {
    nlohmann::json args = ZN_TRY(arg_json(call, "args"));
    WindowedApp* app = windowed_app();
    if (!app) return fail(AppError::Message(std::string(kNoPreviewWindow)));
    app->preview.hand_over(nlohmann::ordered_json(args));
    WindowHost& w = app->windows;
    // The main window is hidden before the preview window is checked. If that check then fails,
    // the handed-over arguments stay pending.
    if (w.has_window(MAIN_WINDOW)) w.hide(MAIN_WINDOW);
    if (!w.has_window(PREVIEW_WINDOW)) return fail(AppError::Message(std::string(kNoPreviewWindow)));
    // The preview page stays loaded while hidden: it starts collecting as soon as the event arrives.
    send(call, EVENT_PREVIEW_SHOW, "true");
    // The window is unminimized before it is maximized and shown, then focused, so it comes up
    // full-size and in front.
    w.unminimize(PREVIEW_WINDOW);
    w.maximize(PREVIEW_WINDOW);
    w.show(PREVIEW_WINDOW);
    w.focus(PREVIEW_WINDOW);
    return nullptr;
}

// Answers null without a windowed app or when nothing is pending. Because take empties the bridge,
// a second call answers null.
Result<nlohmann::ordered_json> cmd_take_preview_args(const Call&) {
    WindowedApp* app = windowed_app();
    if (!app) return nullptr;
    auto taken = app->preview.take();
    if (!taken) return nullptr;
    return std::move(*taken);
}

Result<nlohmann::ordered_json> cmd_set_preview_pos(const Call& call) {
    double at = ZN_TRY(arg_number(call, "at"));
    // In headless mode the position is read and then dropped.
    if (WindowedApp* app = windowed_app()) app->preview.set_position(at);
    return nullptr;
}

// The main window is restored first. The closed event then carries the last stored position as
// number text (e.g. 12.5), and the preview window is hidden last. The position itself is not reset
// here.
Result<nlohmann::ordered_json> cmd_finish_preview(const Call& call) {
    WindowedApp* app = windowed_app();
    if (!app) return nullptr;
    WindowHost& w = app->windows;
    if (w.has_window(MAIN_WINDOW)) {
        w.show(MAIN_WINDOW);
        w.unminimize(MAIN_WINDOW);
        w.focus(MAIN_WINDOW);
    }
    send(call, EVENT_PREVIEW_CLOSED, json::number_text(app->preview.position()));
    if (w.has_window(PREVIEW_WINDOW)) w.hide(PREVIEW_WINDOW);
    return nullptr;
}

Result<nlohmann::ordered_json> cmd_quit_app(const Call&) {
    // The recognition sidecar is stopped before any exit path is taken.
    asr::stop_sidecar();
    WindowedApp* shell = windowed_app();
    if (shell && shell->windows.request_exit(0)) return nullptr;
    // Reached when no windowed app is installed or the event loop refuses the request; the process
    // is then ended directly with code 0.
    logging::warn("zentrik_lib", "事件循环无法结束，直接退出");
    app::end_process(0);
}

}  // namespace

// Every window command is Immediate.
void register_window_commands(CommandTable& t) {
    t.emplace("open_preview_window", Command{CommandKind::Immediate, cmd_open_preview_window});
    t.emplace("take_preview_args", Command{CommandKind::Immediate, cmd_take_preview_args});
    t.emplace("set_preview_pos", Command{CommandKind::Immediate, cmd_set_preview_pos});
    t.emplace("finish_preview", Command{CommandKind::Immediate, cmd_finish_preview});
    t.emplace("quit_app", Command{CommandKind::Immediate, cmd_quit_app});
}

}  // namespace zn::commands
