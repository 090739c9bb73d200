/*
 * Formats one log line and hands it to spdlog's default logger.
 */
#include <spdlog/spdlog.h>

#include "logging/log.hpp"

namespace zn::logging {

void log(spdlog::level::level_enum level, std::string_view target, std::string_view msg,
         std::initializer_list<Field> fields) {
    auto logger = spdlog::default_logger_raw();
    // Nothing is built when no default logger exists or the level is filtered out.
    if (!logger || !logger->should_log(level)) return;
    std::string line;
    line.reserve(target.size() + msg.size() + 32);
    line.append(target).append(": ").append(msg);
    for (const auto& f : fields) line.append(" ").append(f.key).append("=").append(f.value);
    // The line is passed as the argument to "{}", so braces in messages or field values are not
    // read as format fields.
    logger->log(level, "{}", line);
}

}  // namespace zn::logging
