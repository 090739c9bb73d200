#pragma once
// The leading arguments of every command that works on the window's edit (the
// renders, the preview and the editor's helpers), read in their order.
#include "commands/dispatcher.hpp"
#include "core/error.hpp"
#include "preview/edit_args.hpp"

namespace zn::commands {

// How far a command's leading arguments go: every one starts with videoPath
// and timeline; some go on with subsA, and some with subsA and voiceSource.
enum class EditKeys { UpToTimeline, UpToLines, UpToVoiceSource };

// Reads the leading arguments into `edit`; what lies past `keys` keeps its value.
Status read_edit(const Call& call, preview::EditArgs& edit, EditKeys keys);

}  // namespace zn::commands
