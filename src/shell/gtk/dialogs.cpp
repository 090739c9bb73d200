/*
 * Opens GTK file-chooser and question dialogs that answer asynchronously. The caller's callback is
 * moved to the heap and attached to the dialog's "response" signal. The matching handler takes
 * ownership back, destroys the dialog and calls the callback once. A path or nothing comes back
 * from the chooser; yes, no or nothing comes back from the question.
 */
#include "shell/gtk/dialogs.hpp"

#include <cctype>
#include <memory>

namespace zn::shell {

namespace {

using PathCallback = std::function<void(std::optional<std::string>)>;
using AnswerCallback = std::function<void(std::optional<bool>)>;

void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
    // Takes back ownership of the callback allocated in open_file_dialog, so it is freed when this
    // handler returns.
    std::unique_ptr<PathCallback> done(static_cast<PathCallback*>(data));
    std::optional<std::string> path;
    // Only the accept button yields a path, and a null filename also leaves it empty.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* p = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            path = p;
            g_free(p);
        }
    }
    // The filename is read before this point, because it comes from the dialog being destroyed
    // here.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*done)(std::move(path));
}

void on_ask_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<AnswerCallback> done(static_cast<AnswerCallback*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*done)(ask_answer(response));
}

}  // namespace

std::optional<bool> ask_answer(gint response) {
    if (response == GTK_RESPONSE_YES) return true;
    if (response == GTK_RESPONSE_NO) return false;
    return std::nullopt;  // Escape, the close button, or the dialog destroyed with its window
}

// Letters become a two-case class, glob characters a one-character class so they match literally,
// and anything else is copied: "a?" gives "*.[aA][?]".
std::string any_case_pattern(const std::string& extension) {
    std::string p = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            p += '[';
            p += static_cast<char>(std::tolower(c));
            p += static_cast<char>(std::toupper(c));
            p += ']';
        } else if (c == '[' || c == ']' || c == '*' || c == '?') {
            p += '[';
            p += static_cast<char>(c);
            p += ']';
        } else {
            p += static_cast<char>(c);
        }
    }
    return p;
}

void open_file_dialog(GtkWindow* parent, const std::string& title, const FileFilters& filters, bool folder,
                      std::function<void(std::optional<std::string>)> done) {
    // A folder chooser uses the select-folder action with the same buttons, filters and callback.
    const auto action = folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "取消",
                                                    GTK_RESPONSE_CANCEL, "打开", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    // Local-only keeps the choice to files that have a local filename, which is what the callback
    // receives.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    // The callback is heap-allocated here and freed by on_file_response after its single call.
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), new PathCallback(std::move(done)));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show(dialog);
}

void ask_dialog(GtkWindow* parent, const std::string& title, const std::string& message, const std::string& ok_label,
                const std::string& cancel_label, std::function<void(std::optional<bool>)> done) {
    // The message goes through "%s", so percent signs in it are shown as they are.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // Cancel maps to NO and ok to YES, the two ids ask_answer turns into false and true.
    gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.c_str(), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.c_str(), GTK_RESPONSE_YES);
    g_signal_connect(dialog, "response", G_CALLBACK(on_ask_response), new AnswerCallback(std::move(done)));
    gtk_widget_show(dialog);
}

}  // namespace zn::shell
