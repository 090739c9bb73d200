/*
 * Installs one structured-log writer for GLib. The writer pulls the message and domain text out of
 * each record and passes them to the program's logger under the shell's target, with each GLib
 * level mapped onto a spdlog level.
 */
#include "shell/gtk/glib_log.hpp"

#include <glib.h>

#include <string>

#include "logging/log.hpp"

namespace zn::shell {

namespace {

GLogWriterOutput write_to_our_log(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
    std::string message, domain;
    for (gsize i = 0; i < n; ++i) {
        std::string_view key = fields[i].key;
        // GLib marks a NUL-terminated text field with length -1; binary fields (length 0 or more)
        // and null values are skipped.
        if (fields[i].length >= 0 || !fields[i].value) continue;  // only text fields
        if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
        else if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
    }
    spdlog::level::level_enum l = spdlog::level::debug;
    // Error and critical become err, warning becomes warn, message and info become info; debug and
    // any other level stay debug.
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) l = spdlog::level::err;
    else if (level & G_LOG_LEVEL_WARNING) l = spdlog::level::warn;
    else if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) l = spdlog::level::info;
    logging::log(l, "zentrik_lib::shell", message, {{"domain", domain}});
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

void route_glib_logging() {
    static bool routed = false;
    if (routed) return;
    // Only the first call installs the writer, since GLib allows its writer to be set just once.
    routed = true;
    g_log_set_writer_func(write_to_our_log, nullptr, nullptr);
}

}  // namespace zn::shell
