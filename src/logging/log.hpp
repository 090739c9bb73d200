#pragma once
// The call side of logging: levelled events with a module target and named
// fields. Where the lines go (console, daily files) is set up at start-up.
#include <initializer_list>
#include <string>
#include <string_view>

#include <spdlog/common.h>

namespace zn::logging {

struct Field {
    std::string_view key;
    std::string value;
};

// Writes "<target>: <msg> key=value ..." at the given level.
void log(spdlog::level::level_enum level, std::string_view target, std::string_view msg,
         std::initializer_list<Field> fields = {});

inline void debug(std::string_view target, std::string_view msg, std::initializer_list<Field> fields = {}) {
    log(spdlog::level::debug, target, msg, fields);
}
inline void info(std::string_view target, std::string_view msg, std::initializer_list<Field> fields = {}) {
    log(spdlog::level::info, target, msg, fields);
}
inline void warn(std::string_view target, std::string_view msg, std::initializer_list<Field> fields = {}) {
    log(spdlog::level::warn, target, msg, fields);
}
inline void error(std::string_view target, std::string_view msg, std::initializer_list<Field> fields = {}) {
    log(spdlog::level::err, target, msg, fields);
}

}  // namespace zn::logging
