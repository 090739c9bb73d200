#pragma once
// Routes what GLib, GTK and WebKit log into the program's own log, with its filter.
namespace zn::shell {

void route_glib_logging();

}  // namespace zn::shell
