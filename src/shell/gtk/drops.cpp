// Files dragged from outside onto a window: the page gets their real paths
// and the pointer position (enter, over, drop, leave) through the event
// "zntk://drag-drop" of that window alone. The web view never sees these
// drags, so a dropped file can never navigate it.
#include "shell/gtk/shell.hpp"

namespace zn::shell {

namespace {

// GTK announces a leave right before every drop: a leave is passed on only
// when no drop follows within this time.
constexpr guint kLeaveDelayMs = 150;

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag of files from another program (drags inside the page stay the web view's).
bool outside_file_drag(GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) == nullptr &&
           g_list_find(gdk_drag_context_list_targets(context), uri_list()) != nullptr;
}

void cancel_leave(ShellWindow* w) {
    if (!w->leave_timer) return;
    g_source_remove(w->leave_timer);
    w->leave_timer = 0;
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    if (!outside_file_drag(context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    cancel_leave(w);
    w->drop_x = x;
    w->drop_y = y;
    std::string type = w->drag_inside ? "over" : "enter";
    w->drag_inside = true;
    w->shell->send_drop(w->spec.label, DropEvent{type, {}, double(x), double(y)});
    return TRUE;
}

gboolean send_leave(gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    w->leave_timer = 0;
    w->drag_inside = false;
    w->shell->send_drop(w->spec.label, DropEvent{"leave", {}, w->drop_x, w->drop_y});
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    if (!w->drag_inside || !outside_file_drag(context)) return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    cancel_leave(w);
    w->leave_timer = g_timeout_add(kLeaveDelayMs, send_leave, w);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* w = static_cast<ShellWindow*>(data);
    if (!outside_file_drag(context)) return FALSE;
    cancel_leave(w);
    w->drag_inside = true;
    w->drop_x = x;
    w->drop_y = y;
    gtk_drag_get_data(widget, context, uri_list(), time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
             gpointer user) {
    auto* w = static_cast<ShellWindow*>(user);
    if (!w->drag_inside || !outside_file_drag(context)) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    DropEvent drop{"drop", {}, w->drop_x, w->drop_y};
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** u = uris; *u; ++u) {
            if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                drop.paths.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    w->drag_inside = false;
    gtk_drag_finish(context, !drop.paths.empty(), FALSE, time);
    w->shell->send_drop(w->spec.label, drop);
}

}  // namespace

void connect_drops(ShellWindow& w) {
    g_signal_connect(w.view, "drag-motion", G_CALLBACK(on_motion), &w);
    g_signal_connect(w.view, "drag-leave", G_CALLBACK(on_leave), &w);
    g_signal_connect(w.view, "drag-drop", G_CALLBACK(on_drop), &w);
    g_signal_connect(w.view, "drag-data-received", G_CALLBACK(on_data), &w);
}

}  // namespace zn::shell
