#pragma once
// The native dialogs the page may open: choosing one file, and a question
// with two buttons. Both answer through a callback on the main thread.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zn::shell {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; matched in any case
};
using FileFilters = std::vector<FileFilter>;

// The chosen path, or nullopt when cancelled. With `folder` a folder is chosen instead of a file.
void open_file_dialog(GtkWindow* parent, const std::string& title, const FileFilters& filters, bool folder,
                      std::function<void(std::optional<std::string>)> done);

// True when the first button (ok_label) was pressed, false for the second,
// nullopt when the question was dismissed (Escape or the window's close button).
void ask_dialog(GtkWindow* parent, const std::string& title, const std::string& message, const std::string& ok_label,
                const std::string& cancel_label, std::function<void(std::optional<bool>)> done);

// The answer of a question dialog's response id.
std::optional<bool> ask_answer(gint response);

// "*.[mM][pP]4" for "mp4": a pattern that matches the extension in any case.
std::string any_case_pattern(const std::string& extension);

}  // namespace zn::shell
