#pragma once
// Per-user folders of this operating system. On Linux: XDG base directories.
#include <filesystem>
#include <optional>

namespace zn::platform {

// $HOME when set and not empty, else the user database's home; none when neither gives one.
std::optional<std::filesystem::path> home_dir();
// The base under which the "Zentrik" data folder lives ($XDG_DATA_HOME or ~/.local/share).
std::optional<std::filesystem::path> user_data_base();
// The base under which the "Zentrik" log folder lives ($XDG_STATE_HOME/Zentrik/logs's parent chain).
std::optional<std::filesystem::path> user_log_base();

}  // namespace zn::platform
