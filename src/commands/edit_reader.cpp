/*
 * Reads the argument prefix shared by the edit commands into a preview::EditArgs.
 */
#include "commands/edit_reader.hpp"

#include "commands/args.hpp"

namespace zn::commands {

// Arguments are read in enum order, and the first failure returns at once. Fields read before the
// failure keep their new values. The >= tests depend on the order in which the enumerators are
// declared.
Status read_edit(const Call& call, preview::EditArgs& edit, EditKeys keys) {
    edit.video_path = ZN_TRY(arg_text(call, "videoPath"));
    edit.timeline = ZN_TRY(arg_timeline(call, "timeline"));
    if (keys >= EditKeys::UpToLines) edit.subs = ZN_TRY(arg_lines(call, "subsA"));
    if (keys >= EditKeys::UpToVoiceSource) edit.voice_source = ZN_TRY(parse_voice_source_arg(call, "voiceSource"));
    return {};
}

}  // namespace zn::commands
