// The preview window's commands (start, seek, cancel a preview session) and the
// editor's helpers that share the render's plan and caches.
#include "commands/args.hpp"
#include "commands/command_modules.hpp"
#include "commands/edit_reader.hpp"
#include "commands/jobs.hpp"
#include "preview/new_times_refresh.hpp"
#include "preview/session.hpp"
#include "preview/synth_line.hpp"
#include "text/utf8.hpp"

namespace zn::commands {

namespace {

// Reads the shared edit fields up to the voice source, then the preview's own arguments. Any read
// failure ends the command before a session starts. The answer is whatever start_preview returns.
Result<nlohmann::ordered_json> cmd_start_preview(const Call& call) {
    preview::PreviewArgs a;
    ZN_CHECK(read_edit(call, a, EditKeys::UpToVoiceSource));
    a.voice_mode = ZN_TRY(arg_mode(call, "voiceMode"));
    a.voice_id = ZN_TRY(arg_text(call, "voiceId"));
    a.burn_subs = ZN_TRY(arg_flag(call, "burnSubs"));
    a.denoise_output = ZN_TRY(arg_flag(call, "denoiseOutput"));
    a.start_time = ZN_TRY(arg_number(call, "startTime"));
    a.start_orig = ZN_TRY(arg_number(call, "startOrig"));
    return preview::start_preview(*call.events, std::move(a));
}

// An unknown or already finished session id is ignored, and the command still answers null rather
// than an error.
Result<nlohmann::ordered_json> cmd_preview_seek(const Call& call) {
    std::string id = ZN_TRY(arg_text(call, "sessionId"));
    // Read as a 64-bit value and narrowed to size_t for seek_preview.
    std::uint64_t index = ZN_TRY(arg_index(call, "index"));
    if (auto control = preview::get_preview_session(id)) preview::seek_preview(*control, static_cast<std::size_t>(index));
    return nullptr;
}

// As with seek, cancelling an unknown session id answers null without an error.
Result<nlohmann::ordered_json> cmd_preview_cancel(const Call& call) {
    std::string id = ZN_TRY(arg_text(call, "sessionId"));
    if (auto control = preview::get_preview_session(id)) preview::cancel_preview(*control);
    return nullptr;
}

// Synthesizes one line with the edit's voice and output settings and answers the path of the
// produced audio file as text.
Result<nlohmann::ordered_json> cmd_synth_line_audio(const Call& call) {
    preview::SynthLineArgs a;
    ZN_CHECK(read_edit(call, a, EditKeys::UpToVoiceSource));
    a.voice_id = ZN_TRY(arg_text(call, "voiceId"));
    a.denoise_output = ZN_TRY(arg_flag(call, "denoiseOutput"));
    a.start = ZN_TRY(arg_number(call, "start"));
    a.text = ZN_TRY(arg_text(call, "text"));
    auto path = ZN_TRY(preview::synth_line_audio(a));
    return text::path_to_text(path);
}

// Reads the edit, the voice and output options and the count maxAutoSynth, passes them with the
// call's event sink to refresh_new_times, and answers its result converted by
// new_times_result_json.
Result<nlohmann::ordered_json> cmd_refresh_new_times(const Call& call) {
    preview::RefreshArgs a;
    ZN_CHECK(read_edit(call, a, EditKeys::UpToVoiceSource));
    a.voice_id = ZN_TRY(arg_text(call, "voiceId"));
    a.burn_subs = ZN_TRY(arg_flag(call, "burnSubs"));
    a.denoise_output = ZN_TRY(arg_flag(call, "denoiseOutput"));
    a.max_auto_synth = ZN_TRY(arg_count(call, "maxAutoSynth"));
    auto result = ZN_TRY(preview::refresh_new_times(a, *call.events));
    return preview::new_times_result_json(result);
}

}  // namespace

// start_preview is registered as Starting, seek and cancel as Immediate, and the two synthesis
// commands as Async.
void register_preview_commands(CommandTable& t) {
    t.emplace("start_preview", Command{CommandKind::Starting, cmd_start_preview});
    t.emplace("preview_seek", Command{CommandKind::Immediate, cmd_preview_seek});
    t.emplace("preview_cancel", Command{CommandKind::Immediate, cmd_preview_cancel});
    t.emplace("synth_line_audio", Command{CommandKind::Async, cmd_synth_line_audio});
    t.emplace("refresh_new_times", Command{CommandKind::Async, cmd_refresh_new_times});
}

}  // namespace zn::commands
