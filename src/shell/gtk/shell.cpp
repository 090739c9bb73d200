/*
 * Runs the windowed application on GTK and WebKitGTK. The first activation registers the app
 * scheme, starts the local media server, builds a web view and window for each spec and installs
 * the window commands; later activations bring the main window forward. Pages reach native code
 * through the "invoke" and "shell" message handlers, and each reply is held as a PendingReply
 * until it is settled on the main thread. Work from other threads reaches GTK only through
 * on_main_thread. A close first asks the page, with a time limit, and then runs the quit or
 * finish-preview command.
 */
#include "shell/gtk/shell.hpp"

#include <cstdio>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "app/preload.hpp"
#include "commands/dispatcher.hpp"
#include "config_store/folders.hpp"
#include "json/json_write.hpp"
#include "logging/log.hpp"
#include "shell/bridge_message.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/glib_log.hpp"

namespace zn::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "zentrik_lib::shell";

// The start-up record of a page: its window's label and where local files are read.
std::string start_info_script(std::string_view label, std::string_view media_base) {
    nlohmann::ordered_json info = {{"label", label}, {"mediaBase", media_base}};
    // defineProperty without flags makes window.__ZNTK__ read-only and undeletable, and freeze
    // fixes its members; with no media server, mediaBase is "".
    return "Object.defineProperty(window, '__ZNTK__', {value: Object.freeze(" + json::dump(info) + ")});";
}

// Scales each 0-255 channel to GDK's 0-1 range: 0x1E (30) gives about 0.118.
GdkRGBA to_gdk(Rgba c) { return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

// A page's pending answer: settled once, on the main thread, with a JSON text.
struct PendingReply {
    // Both fields carry a reference taken in hold and dropped by the task that settle queues.
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    // Referencing the reply and the value's JS context keeps both alive after the signal handler
    // returns.
    static PendingReply hold(JSCValue* value, WebKitScriptMessageReply* reply) {
        return {webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    }
    // Each PendingReply must be settled exactly once, since the queued task releases both
    // references.
    void settle(std::string text) const {
        // The task gets its own copy, because the PendingReply that settles may be gone by the
        // time it runs.
        PendingReply self = *this;
        Shell::on_main_thread([self, text = std::move(text)] {
            JSCValue* v = jsc_value_new_string(self.context, text.c_str());
            webkit_script_message_reply_return_value(self.reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(self.reply);
            g_object_unref(self.context);
        });
    }
};

std::string message_text(JSCValue* value) {
    // A non-string message becomes "", which the decoders then refuse as not a JSON object.
    if (!jsc_value_is_string(value)) return {};
    char* s = jsc_value_to_string(value);
    std::string text = s ? s : "";
    g_free(s);
    return text;
}

// Wraps the text as a failed Answer so it is encoded as {"err": text}.
std::string error_reply(std::string_view text) { return encode_reply(std::unexpected(std::string(text))); }

}  // namespace

// ---- window host and event sink ----

bool GtkWindowHost::has_window(std::string_view label) { return shell_.window(label) != nullptr; }

void GtkWindowHost::show(std::string_view label) {
    // The widget is looked up on the calling thread and only the pointer is captured; an unknown
    // label captures null and the queued call does nothing.
    Shell::on_main_thread([w = shell_.window(label)] {
        if (w) gtk_widget_show(w);
    });
}

void GtkWindowHost::hide(std::string_view label) {
    Shell::on_main_thread([w = shell_.window(label)] {
        if (w) gtk_widget_hide(w);
    });
}

void GtkWindowHost::unminimize(std::string_view label) {
    Shell::on_main_thread([w = shell_.window(label)] {
        if (w) gtk_window_deiconify(GTK_WINDOW(w));
    });
}

void GtkWindowHost::maximize(std::string_view label) {
    Shell::on_main_thread([w = shell_.window(label)] {
        if (w) gtk_window_maximize(GTK_WINDOW(w));
    });
}

void GtkWindowHost::focus(std::string_view label) {
    Shell::on_main_thread([w = shell_.window(label)] {
        if (w) gtk_window_present(GTK_WINDOW(w));
    });
}

bool GtkWindowHost::request_exit(int code) {
    // Always reports success; the quit itself happens later on the main thread.
    Shell::on_main_thread([this, code] { shell_.quit(code); });
    return true;
}

void PageEventSink::emit(std::string_view event, const std::string& payload) {
    // The event name is copied into a string, because the view it came from may not outlive the
    // queued task.
    Shell::on_main_thread([this, event = std::string(event), payload] { shell_.send_to_all_pages(event, payload); });
}

// ---- the shell ----

Shell::Shell(AppDefinition definition) : definition_(std::move(definition)) {}

Shell::~Shell() {
    if (app_) g_object_unref(app_);
}

void Shell::on_main_thread(std::function<void()> fn) {
    // On the thread that owns the default main context, the task runs at once and in order.
    if (g_main_context_is_owner(g_main_context_default())) {
        fn();
        return;
    }
    // Always queued from elsewhere, never run on the calling thread: once the
    // loop has ended (a render still reporting after the window closed) nothing
    // may touch GTK or the shell again, and nothing queued runs any more.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Each task runs once; the destroy notify then deletes the heap copy.
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

int Shell::run(const std::string& program) {
    // Logging is routed first, so messages GTK gives while starting land in the program's log.
    route_glib_logging();
    std::string id(definition_.identifier);
    app_ = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    // The unary + turns the lambda into a function pointer, and the swapped connection passes this
    // as its only argument.
    g_signal_connect_swapped(app_, "activate", G_CALLBACK(+[](Shell* self) { self->activate(); }), this);
    // The options of a windowed launch are ignored; only the program name is handed on.
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // argc is 1, so GTK and GLib see no command-line options.
    int status = g_application_run(G_APPLICATION(app_), 1, argv);
    // A nonzero status from GLib wins; otherwise the code last stored by quit() is returned.
    return status != 0 ? status : exit_code_;
}

void Shell::activate() {
    // A second "activate" arrives when the program is launched again while this instance runs, and
    // GApplication forwards it here.
    if (started_) {
        on_second_instance();
        return;
    }
    started_ = true;
    // Windows are built before setup_app, which colors each window's view, and on_started runs
    // only once both are done.
    start_windows();
    setup_app();
    if (on_started) on_started(*this);
}

void Shell::start_windows() {
    context_ = webkit_web_context_get_default();
    std::string scheme(APP_SCHEME);
    // Every request for zentrik: URLs goes to on_app_scheme with this shell as its data.
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), on_app_scheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Marking the scheme secure and CORS-enabled lets its pages count as a secure origin and make
    // cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    MediaServerOptions media{.allowed_origin = std::string(APP_ORIGIN)};
    if (auto data = data_dir()) media.data_dir = *data;
    std::error_code ec;
    // The temp folder is added only when it can be found; an error code leaves it out.
    if (fs::path tmp = fs::temp_directory_path(ec); !ec) media.folders.push_back(tmp);
    if (auto started = MediaServer::start(std::move(media))) {
        media_ = std::move(*started);
        csp_ = content_security_policy(media_->origin());
    } else {
        logging::error(kLogTarget, "本地媒体服务启动失败，页面无法播放本地文件",
                       {{"error", app_error_text(started.error())}});
        // Without the media server the policy gets an empty origin and the pages get an empty
        // media base, so pages still load but cannot reach local media.
        csp_ = content_security_policy("");
    }

    // Windows are created in definition order, and the commands are installed after them so host_
    // can find each label.
    for (const WindowSpec& spec : definition_.windows) create_window(spec);
    commands::install_windowed_app(host_);
}

void Shell::create_window(const WindowSpec& spec) {
    ShellWindow& w = windows_.emplace_back();
    w.shell = this;
    w.spec = spec;
    std::string label(spec.label), title(spec.title);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Both handlers expect a reply, and the detailed signal names below route each one to its own
    // callback with the window as data.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke", nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "shell", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke_signal), &w);
    g_signal_connect(content, "script-message-with-reply-received::shell", G_CALLBACK(on_shell_signal), &w);
    std::string info = start_info_script(spec.label, media_ ? media_->base_url() : "");
    // The start-up record is injected into the top frame at document start, so it exists before
    // any page script runs.
    WebKitUserScript* script = webkit_user_script_new(info.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    const char* console = g_getenv("ZNTK_PAGE_CONSOLE");
    // Page console output goes to stdout only when ZNTK_PAGE_CONSOLE is set and not empty.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, console && *console);

    w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                          content, "settings", settings, nullptr));
    // The view keeps its own references to the settings and the content manager, so ours are
    // dropped here.
    g_object_unref(settings);
    g_object_unref(content);
    g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
    g_signal_connect(w.view, "permission-request", G_CALLBACK(on_permission_request), &w);
    connect_drops(w);

    w.window = gtk_application_window_new(app_);
    // The widget name is the label, which the CSS rules built in setup_app select as window#label.
    gtk_widget_set_name(w.window, label.c_str());
    gtk_window_set_title(GTK_WINDOW(w.window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w.window), spec.width, spec.height);
    GdkGeometry min{};
    min.min_width = spec.min_width;
    min.min_height = spec.min_height;
    // Only the minimum size is hinted, so the window can still grow beyond its restored size.
    gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, &min, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete_event), &w);
    // A hidden window is still maximized and still loads its page, so the preview page is ready
    // before it is first shown.
    if (spec.maximized) gtk_window_maximize(GTK_WINDOW(w.window));
    gtk_widget_show(GTK_WIDGET(w.view));
    if (spec.visible) gtk_widget_show(w.window);
    webkit_web_view_load_uri(w.view, std::string(APP_START_URL).c_str());
}

void Shell::setup_app() {
    // Paints each view's background and its window with the spec's color; main's
    // 0x1E,0x1E,0x1E,255 gives "window#main { background-color: rgba(30,30,30,1); }".
    GtkCssProvider* css = gtk_css_provider_new();
    std::string rules;
    for (ShellWindow& w : windows_) {
        const Rgba c = w.spec.background;
        GdkRGBA rgba = to_gdk(c);
        webkit_web_view_set_background_color(w.view, &rgba);
        rules += fmt::format("window#{} {{ background-color: rgba({},{},{},{}); }}\n", w.spec.label, c.r, c.g, c.b,
                             c.a / 255.0);
    }
    // A length of -1 reads up to the NUL, and parse errors are not collected; the rules apply to
    // every window on the default screen.
    gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    // The preload runs on a detached thread, so activation returns without waiting for it.
    std::thread(app::preload_whisper_on_start).detach();
}

void Shell::on_second_instance() {
    // On the main thread each of these host calls runs at once, in the order shown.
    if (!host_.has_window(commands::MAIN_WINDOW)) return;
    host_.show(commands::MAIN_WINDOW);
    host_.unminimize(commands::MAIN_WINDOW);
    host_.focus(commands::MAIN_WINDOW);
}

ShellWindow* Shell::find(std::string_view label) {
    // A linear search by label; the first window with that label wins.
    for (ShellWindow& w : windows_)
        if (w.spec.label == label) return &w;
    return nullptr;
}

const ShellWindow* Shell::find(std::string_view label) const {
    for (const ShellWindow& w : windows_)
        if (w.spec.label == label) return &w;
    return nullptr;
}

GtkWidget* Shell::window(std::string_view label) const {
    const ShellWindow* w = find(label);
    return w ? w->window : nullptr;
}

WebKitWebView* Shell::view(std::string_view label) const {
    const ShellWindow* w = find(label);
    return w ? w->view : nullptr;
}

void Shell::quit(int code) {
    // The code is stored before quitting, so run() returns it when the loop ends.
    exit_code_ = code;
    if (app_) g_application_quit(G_APPLICATION(app_));
}

// ---- pages: assets, navigation, permissions ----

void Shell::on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<EmbeddedFile> file;
    // Only URIs under the app origin are looked up; any other path, or a missing asset, gets a
    // 404.
    if (uri && is_app_url(uri)) file = find_asset(webkit_uri_scheme_request_get_path(request));
    // A zero-length stream still gets a non-null pointer from this one-byte array.
    static const unsigned char kEmpty[1] = {0};
    auto bytes = file ? file->data : std::span<const unsigned char>(kEmpty, 0);
    // No destroy function is given, so the stream reads the bytes in place and never frees them.
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
    webkit_uri_scheme_response_set_status(response, file ? 200 : 404, nullptr);
    std::string type(file ? asset_content_type(file->path) : "text/plain");
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Every response, 404 included, carries the policy and forbids content-type sniffing.
    soup_message_headers_append(headers, "Content-Security-Policy", self->csp_.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The headers replace the response's own: the content type goes in them too.
    soup_message_headers_set_content_type(headers, type.c_str(), nullptr);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Our references are dropped once the request has taken the response.
    g_object_unref(response);
    g_object_unref(stream);
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitURIRequest* req = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(nav));
            const char* uri = webkit_uri_request_get_uri(req);
            // Navigation stays inside the app's pages; any other target is logged and ignored.
            if (uri && is_app_url(uri)) {
                webkit_policy_decision_use(decision);
            } else {
                logging::warn(kLogTarget, "已阻止离开应用页面的导航", {{"uri", uri ? uri : ""}});
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        // New windows are always refused; decisions of any other type are left to WebKit's
        // default.
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
        default: return FALSE;
    }
}

gboolean Shell::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    // Every permission request is denied without asking the user.
    webkit_permission_request_deny(request);
    return TRUE;
}

// ---- the page bridge ----

gboolean Shell::on_invoke_signal(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    w->shell->handle_invoke_message(*w, value, reply);
    // TRUE tells WebKit the reply object is kept and answered later.
    return TRUE;
}

gboolean Shell::on_shell_signal(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    w->shell->handle_shell_message(*w, value, reply);
    return TRUE;
}

void Shell::handle_invoke_message(ShellWindow&, JSCValue* value, WebKitScriptMessageReply* reply) {
    // The reply is held first, so each path below, including a decoding failure, settles it.
    PendingReply pending = PendingReply::hold(value, reply);
    auto msg = decode_invoke_message(message_text(value));
    if (!msg) {
        pending.settle(error_reply(app_error_text(msg.error())));
        return;
    }
    // A video the user opened: its folder (with the work folder beside the video) becomes readable by the page.
    std::optional<fs::path> opened;
    // Only load_video with a string "path" marks a folder: "/videos/a.mp4" gives "/videos".
    if (msg->cmd == "load_video" && msg->args.is_object() && msg->args.contains("path") &&
        msg->args["path"].is_string())
        opened = fs::path(msg->args["path"].get<std::string>()).parent_path();
    // The name is kept for the not-found text, because the arguments are moved into handle_invoke.
    std::string name = msg->cmd;
    bool known = commands::handle_invoke(msg->cmd, std::move(msg->args), sink_,
                                         [this, pending, opened](commands::Answer answer) {
                                             // The folder is opened to the media server only after
                                             // a successful answer, and only when the server runs.
                                             if (answer && opened && media_) media_->allow_folder(*opened);
                                             pending.settle(encode_reply(answer));
                                         });
    // When handle_invoke reports the command unknown, the reply is settled here with the not-found
    // text.
    if (!known) pending.settle(error_reply(commands::command_not_found_text(name)));
}

void Shell::handle_shell_message(ShellWindow& w, JSCValue* value, WebKitScriptMessageReply* reply) {
    PendingReply pending = PendingReply::hold(value, reply);
    auto msg = decode_shell_message(message_text(value));
    if (!msg) {
        pending.settle(error_reply(app_error_text(msg.error())));
        return;
    }
    const nlohmann::json& body = msg->body;
    auto text = [&](const char* key) {
        auto it = body.find(key);
        // A missing or non-string member reads as "".
        return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (msg->op == "emit") {
        std::string event = text("event");
        if (!valid_event_name(event)) {
            pending.settle(error_reply("事件名只能包含字母、数字和 -/:_"));
            return;
        }
        auto payload = body.find("payload");
        // A missing payload is sent as "null"; the event goes to every window, the sender's own
        // included.
        send_to_all_pages(event, payload == body.end() ? "null" : json::dump(*payload));
        pending.settle(encode_reply(nlohmann::ordered_json(nullptr)));
    } else if (msg->op == "close") {
        // The reply settles at once, before the page has decided whether the window really closes.
        request_close(w.spec.label);
        pending.settle(encode_reply(nlohmann::ordered_json(nullptr)));
    } else if (msg->op == "open_file") {
        FileFilters filters;
        if (auto f = body.find("filters"); f != body.end() && f->is_array())
            for (const auto& entry : *f) {
                // Entries that are not objects, and extensions that are not strings, are skipped;
                // a missing name becomes "".
                if (!entry.is_object()) continue;
                FileFilter filter{entry.value("name", std::string())};
                if (auto ext = entry.find("extensions"); ext != entry.end() && ext->is_array())
                    for (const auto& e : *ext)
                        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
                filters.push_back(std::move(filter));
            }
        auto dir = body.find("directory");
        // Only a boolean true asks for a folder; any other value chooses a file.
        const bool folder = dir != body.end() && dir->is_boolean() && dir->get<bool>();
        open_file_dialog(GTK_WINDOW(w.window), text("title"), filters, folder, [pending](std::optional<std::string> path) {
            pending.settle(encode_reply(path ? nlohmann::ordered_json(*path) : nlohmann::ordered_json(nullptr)));
        });
    } else if (msg->op == "ask") {
        ask_dialog(GTK_WINDOW(w.window), text("title"), text("message"), text("okLabel"), text("cancelLabel"),
                   [pending](std::optional<bool> yes) {
                       pending.settle(encode_reply(yes ? nlohmann::ordered_json(*yes) : nlohmann::ordered_json(nullptr)));
                   });
    } else {
        pending.settle(error_reply("未知的外壳操作：" + msg->op));
    }
}

void Shell::send_to_page(WebKitWebView* view, const std::string& event, const std::string& payload) {
    if (!view) return;
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    // Name and payload go in as arguments rather than spliced into the source, so they need no
    // escaping; the page parses the payload as JSON.
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    static constexpr const char* kDeliver = "if (window.__zntk_event) window.__zntk_event(name, JSON.parse(payload));";
    // Nothing is done with the result, and the call does nothing when the page has no __zntk_event
    // function.
    webkit_web_view_call_async_javascript_function(view, kDeliver, -1, g_variant_builder_end(&args), nullptr, nullptr,
                                                   nullptr, nullptr, nullptr);
}

void Shell::send_to_all_pages(const std::string& event, const std::string& payload) {
    // Hidden windows receive events too.
    for (ShellWindow& w : windows_) send_to_page(w.view, event, payload);
}

void Shell::send_drop(std::string_view label, const DropEvent& drop) {
    ShellWindow* w = find(label);
    if (!w) return;
    // e.g. {"type":"drop","paths":["/tmp/a.mp4"],"position":{"x":10,"y":20}}, sent to this one
    // window alone.
    nlohmann::ordered_json payload = {{"type", drop.type},
                                      {"paths", drop.paths},
                                      {"position", {{"x", drop.x}, {"y", drop.y}}}};
    send_to_page(w->view, "zntk://drag-drop", json::dump(payload));
}

// ---- close requests ----

gboolean Shell::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    w->shell->request_close(w->spec.label);
    return TRUE;  // the window is never destroyed; the close request decides what happens
}

void Shell::request_close(std::string_view label) {
    ShellWindow* w = find(label);
    // A close while the page is still being asked is ignored.
    if (!w || w->close_pending) return;
    w->close_pending = true;
    // Whichever comes first, the page's answer or the time limit, decides.
    struct Ask {
        Shell* shell;
        std::string label;
        bool decided = false;
    };
    // The timer and the page's answer each hold one heap shared_ptr, so Ask lives until both have
    // run; decided lets only the first of them act.
    auto ask = std::make_shared<Ask>(Ask{this, std::string(label)});
    auto* on_time = new std::shared_ptr<Ask>(ask);
    // count() is handed to GLib as milliseconds.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(close_answer_limit.count()),
        [](gpointer data) -> gboolean {
            auto& a = *static_cast<std::shared_ptr<Ask>*>(data);
            if (!a->decided) {
                logging::warn(kLogTarget, "页面未及时答复关闭请求", {{"window", a->label}});
                a->decided = true;
                // No answer in time counts as not prevented, so the window closes.
                a->shell->finish_close(a->label, false);
            }
            return G_SOURCE_REMOVE;
        },
        on_time, [](gpointer data) { delete static_cast<std::shared_ptr<Ask>*>(data); });
    auto* on_answer = new std::shared_ptr<Ask>(ask);
    static constexpr const char* kAsk =
        "return window.__zntk_close_requested ? await window.__zntk_close_requested() : false;";
    webkit_web_view_call_async_javascript_function(
        w->view, kAsk, -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Ask>> a(static_cast<std::shared_ptr<Ask>*>(data));
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            // Only a boolean true prevents the close; an error, null or any other value does not.
            bool prevented = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
            if (v) g_object_unref(v);
            // An answer that comes after the time limit is dropped; a timer that fires after the
            // answer finds decided set and does nothing.
            if ((*a)->decided) return;
            (*a)->decided = true;
            (*a)->shell->finish_close((*a)->label, prevented);
        },
        on_answer);
}

bool Shell::close_requested(std::string_view label) const {
    const ShellWindow* w = find(label);
    return w && w->close_pending;
}

void Shell::finish_close(std::string_view label, bool prevented) {
    ShellWindow* w = find(label);
    // The pending mark is cleared even when the close is prevented, so the next close asks the
    // page again.
    if (w) w->close_pending = false;
    if (prevented) return;
    // Not prevented: closing the main window ends the program, closing the preview returns to the main window.
    std::string command = label == commands::MAIN_WINDOW ? "quit_app" : "finish_preview";
    // The command's answer is discarded.
    commands::handle_invoke(command, nlohmann::json::object(), sink_, [](commands::Answer) {});
}

// ---- entry ----

int run_windowed_app(const std::vector<std::string>& args) {
    // The definition is built before GTK starts, on its own thread with a large stack.
    Shell shell(build_app_definition());
    // Without a display the program prints how to render without a window and returns 1.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("error while running Zentrik: 无法打开显示（DISPLAY / WAYLAND_DISPLAY），窗口无法创建；"
                   "不开窗口出片请用 zentrik --video <视频路径>（详见 zentrik --help）\n",
                   stderr);
        return 1;
    }
    // With no arguments the program name handed to GTK is "zentrik".
    return shell.run(args.empty() ? std::string("zentrik") : args.front());
}

}  // namespace zn::shell
