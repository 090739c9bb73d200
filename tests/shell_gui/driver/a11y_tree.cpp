/*
 * Runs the AT-SPI scripts as a child process aimed at this process's pid and returns the JSON
 * array each prints, keeping the main loop running meanwhile so the program can answer the
 * script's queries. find_nodes walks such a tree depth first. find_node and reads are filters
 * built on that walk.
 */
#include "driver/a11y_tree.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "driver/gui_driver.hpp"
#include "process/child.hpp"

namespace zn::gui_test {

namespace {

// Runs one of the AT-SPI scripts beside this file on this process and answers
// the JSON array it prints. Debian's own interpreter: python3-pyatspi is
// installed for it, whatever python3 comes first on PATH. This thread keeps
// the main loop running meanwhile, to answer it.
json run_script(const char* script, const std::vector<std::string>& args, std::string* problem) {
    // The script learns which process to read from the pid in its first argument; any extra
    // arguments follow it.
    std::vector<std::string> argv{"/usr/bin/python3", script, std::to_string(getpid())};
    argv.insert(argv.end(), args.begin(), args.end());
    // run_capture blocks, so it runs on its own thread. The flag it sets is atomic because the
    // main thread polls it.
    std::atomic<bool> done = false;
    Result<zn::process::Captured> captured = fail(AppError::Message("not run"));
    std::thread reader([&] {
        captured = zn::process::run_capture(argv);
        done = true;
    });
    // The periodic timer inside iterate_until wakes this loop, so `done` is rechecked even though
    // nothing on the main context signals it. After two minutes the wait stops, but the join below
    // still waits for the child.
    iterate_until([&] { return done.load(); }, std::chrono::minutes(2));
    reader.join();
    auto none = [&](const std::string& why) {
        if (problem) *problem = why;
        return json::array();
    };
    if (!captured) return none(app_error_text(captured.error()));
    if (!captured->status.success()) return none("the script failed: " + captured->err);
    // With exceptions off, text that is not JSON parses to a discarded value, which is not an
    // array and so takes the branch below.
    json out = json::parse(captured->out, nullptr, false);
    if (!out.is_array()) return none("the script printed no list: " + captured->out.substr(0, 200));
    return out;
}

}  // namespace

json read_accessibility_tree(std::string* problem) { return run_script(ZNTK_A11Y_READER, {}, problem); }

json press_keys_reading_focus(const std::string& dialog, const std::vector<std::string>& keys, std::string* problem) {
    std::vector<std::string> args{dialog};
    args.insert(args.end(), keys.begin(), keys.end());
    return run_script(ZNTK_A11Y_KEYS, args, problem);
}

// Depth first, pre-order: a node is tested before its children, so front() is the shallowest first
// match.
std::vector<json> find_nodes(const json& root, const std::function<bool(const json&)>& match) {
    std::vector<json> found;
    std::function<void(const json&)> walk = [&](const json& n) {
        // Arrays, such as the top-level list of windows, are walked element by element but are
        // never tested themselves; other non-objects are skipped.
        if (!n.is_object()) {
            if (n.is_array())
                for (const auto& c : n) walk(c);
            return;
        }
        if (match(n)) found.push_back(n);
        for (const auto& c : n.value("children", json::array())) walk(c);
    };
    walk(root);
    return found;
}

json find_node(const json& root, const std::string& role, const std::string& name) {
    auto found = find_nodes(root, [&](const json& n) { return n.value("role", "") == role && n.value("name", "") == name; });
    return found.empty() ? json() : found.front();
}

// A node matches on a substring of either field. An empty `text` matches every object node, since
// find("") is 0.
bool reads(const json& root, const std::string& text) {
    return !find_nodes(root, [&](const json& n) {
                return n.value("name", "").find(text) != std::string::npos ||
                       n.value("text", "").find(text) != std::string::npos;
            }).empty();
}

}  // namespace zn::gui_test
