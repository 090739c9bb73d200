#pragma once
// Each command module adds its commands to the dispatcher's table.
#include "commands/dispatcher.hpp"

namespace zn::commands {

void register_pipeline_commands(CommandTable& table);
void register_config_commands(CommandTable& table);
void register_media_commands(CommandTable& table);
void register_open_commands(CommandTable& table);
void register_voice_commands(CommandTable& table);
void register_window_commands(CommandTable& table);
void register_setup_commands(CommandTable& table);
void register_preview_commands(CommandTable& table);

}  // namespace zn::commands
