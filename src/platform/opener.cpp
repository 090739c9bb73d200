/*
 * Turns paths into percent-encoded file URIs and builds the gdbus ShowItems and xdg-open command
 * lines, then runs them through the child-process runner. reveal asks the file manager first and
 * waits for its answer, then falls back to opening the containing folder. open_file and open_url
 * start xdg-open without waiting. One SystemOpener serves the whole process.
 */
#include "platform/opener.hpp"

#include <thread>

#include "process/child.hpp"
#include "text/percent_encoding.hpp"

namespace zn::platform {

namespace fs = std::filesystem;

std::string file_uri(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    // When the absolute path cannot be formed, the path is encoded as given.
    if (ec) abs = p;
    return "file://" + text::percent_encode_path(abs.native());
}

std::vector<std::string> show_items_argv(std::string_view uri) {
    // The URI is percent-encoded, so it cannot end the quoted string early.
    return {"gdbus",
            "call",
            "--session",
            "--dest",
            "org.freedesktop.FileManager1",
            "--object-path",
            "/org/freedesktop/FileManager1",
            "--method",
            "org.freedesktop.FileManager1.ShowItems",
            "['" + std::string(uri) + "']",
            ""};
}

std::vector<std::string> open_argv(std::string_view uri_or_url) { return {"xdg-open", std::string(uri_or_url)}; }

fs::path folder_to_open(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) abs = p;
    // A missing path, or an error from is_directory, falls through to the parent: "/tmp/gone.txt"
    // gives "/tmp".
    if (fs::is_directory(abs, ec)) return abs;
    return abs.parent_path();
}

namespace {

process::SpawnOptions quiet() {
    process::SpawnOptions o;
    o.pipe_stdout = false;
    o.pipe_stderr = false;
    return o;
}

// Starts the opener without waiting for it: some desktops' xdg-open stays
// until the opened application closes. A thread reaps it.
Status launch(const std::vector<std::string>& argv) {
    auto child = process::spawn(argv, quiet());
    if (!child) return fail(child.error());
    std::thread([pid = child->pid] { process::wait_child(pid); }).detach();
    return {};
}

class SystemOpener final : public Opener {
public:
    void reveal(const fs::path& p) override {
        // gdbus is waited for because its exit status decides the fallback. Both a failed start
        // and an unsuccessful exit lead to opening the folder.
        if (auto child = process::spawn(show_items_argv(file_uri(p)), quiet()))
            if (process::wait_child(child->pid).success()) return;
        (void)launch(open_argv(file_uri(folder_to_open(p))));
    }
    Status open_file(const fs::path& p) override { return launch(open_argv(file_uri(p))); }
    Status open_url(const std::string& url) override { return launch(open_argv(url)); }
};

}  // namespace

Opener& system_opener() {
    // A function-local static is built once, on first call, and its initialization is thread-safe.
    static SystemOpener opener;
    return opener;
}

}  // namespace zn::platform
