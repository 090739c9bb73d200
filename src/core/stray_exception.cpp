/*
 * Reads a captured exception by rethrowing it and catching it again inside this function.
 */
#include "core/stray_exception.hpp"

namespace zn {

std::string stray_text(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace zn
