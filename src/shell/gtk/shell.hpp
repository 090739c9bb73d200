#pragma once
// The desktop shell on GTK 3 and WebKitGTK: the two windows of the
// application definition, the page bridge, the local media server and the
// single-instance guard. It holds no business logic: commands go to the
// dispatcher, events from the core go to the pages. Every GTK and WebKit call
// happens on the main thread; work elsewhere hands its results back to it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/window_host.hpp"
#include "progress/progress.hpp"
#include "shell/app_definition.hpp"
#include "shell/media_server.hpp"

namespace zn::shell {

class Shell;
struct ShellWindow;

// Connects the file drags of a window's web view.
void connect_drops(ShellWindow& w);

// The windows as the commands see them.
class GtkWindowHost : public commands::WindowHost {
public:
    explicit GtkWindowHost(Shell& shell) : shell_(shell) {}
    bool has_window(std::string_view label) override;
    void show(std::string_view label) override;
    void hide(std::string_view label) override;
    void unminimize(std::string_view label) override;
    void maximize(std::string_view label) override;
    void focus(std::string_view label) override;
    bool request_exit(int code) override;

private:
    Shell& shell_;
};

// Events from any thread to every window's page.
class PageEventSink : public EventSink {
public:
    explicit PageEventSink(Shell& shell) : shell_(shell) {}
    void emit(std::string_view event, const std::string& payload) override;

private:
    Shell& shell_;
};

// A file drag over a window, as the page receives it.
struct DropEvent {
    std::string type;  // "enter", "over", "drop", "leave"
    std::vector<std::string> paths;
    double x = 0, y = 0;
};

// One window of the definition with its web view and the state of its
// close request and of a file drag over it.
struct ShellWindow {
    Shell* shell = nullptr;
    WindowSpec spec;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool close_pending = false;
    bool drag_inside = false;
    guint leave_timer = 0;
    double drop_x = 0, drop_y = 0;
};

class Shell {
public:
    explicit Shell(AppDefinition definition);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Runs until the application quits and answers the exit code. When another
    // instance already runs, it is asked to bring its main window to the front
    // and this answers 0 at once.
    int run(const std::string& program);

    // Called on the main thread once the windows exist and setup has run.
    std::function<void(Shell&)> on_started;
    // How long a page may take to answer its window's close request.
    std::chrono::milliseconds close_answer_limit{3000};

    // The window and web view of a label, or null.
    GtkWidget* window(std::string_view label) const;
    WebKitWebView* view(std::string_view label) const;
    MediaServer* media() const { return media_.get(); }
    EventSink& events() { return sink_; }

    // What the title bar's close button does: asks the page, then quits
    // ("main") or ends the preview ("preview") unless the page prevented it.
    // A close request stays open until the page answers or its time runs out;
    // another request meanwhile is dropped (a double click closes once).
    void request_close(std::string_view label);
    bool close_requested(std::string_view label) const;
    void quit(int code);

    // Hands an event to one window's page (main thread only).
    void send_to_page(WebKitWebView* view, const std::string& event, const std::string& payload);
    void send_to_all_pages(const std::string& event, const std::string& payload);
    void send_drop(std::string_view label, const DropEvent& drop);

    // Runs `fn` on the main thread: at once when called there, else queued.
    static void on_main_thread(std::function<void()> fn);

private:
    void activate();
    void start_windows();
    void create_window(const WindowSpec& spec);
    void setup_app();
    void on_second_instance();
    ShellWindow* find(std::string_view label);
    const ShellWindow* find(std::string_view label) const;

    void handle_invoke_message(ShellWindow& w, JSCValue* value, WebKitScriptMessageReply* reply);
    void handle_shell_message(ShellWindow& w, JSCValue* value, WebKitScriptMessageReply* reply);
    void finish_close(std::string_view label, bool prevented);

    static gboolean on_invoke_signal(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
    static gboolean on_shell_signal(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer);
    static void on_app_scheme(WebKitURISchemeRequest*, gpointer);

    AppDefinition definition_;
    GtkApplication* app_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    std::unique_ptr<MediaServer> media_;
    std::string csp_;
    std::deque<ShellWindow> windows_;
    GtkWindowHost host_{*this};
    PageEventSink sink_{*this};
    bool started_ = false;
    int exit_code_ = 0;
};

// The windowed application of `zentrik` without a video: builds the
// definition, runs the shell and answers the exit code.
int run_windowed_app(const std::vector<std::string>& args);

}  // namespace zn::shell
