#pragma once
// Thread boundaries. Work is written to report failures as results, but an
// exception that slips out of a library anyway must not end the process: each
// thread runs its work through catch_stray and turns what escapes into the
// error of its job or command.
#include <exception>
#include <string>
#include <utility>

namespace zn {

// Runs `body`; the exception that escaped it, null when none did.
template <class F>
std::exception_ptr catch_stray(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The text of a caught exception: its what(), or "unknown exception".
std::string stray_text(const std::exception_ptr& e);

}  // namespace zn
