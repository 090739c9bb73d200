#pragma once
// The output timing of the current edit in synthesized-voice mode: every plan
// entry's clip is built through the render's own clip builder (speech
// synthesized where missing, caches reused), the clips are laid end to end,
// and the result is answered and stored as the "clone" new-times file. When
// more sentences lack speech than the caller allows, it asks first instead.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "progress/progress.hpp"
#include "preview/edit_args.hpp"
#include "core/records.hpp"

namespace zn::preview {

inline constexpr std::string_view EVENT_NEW_TIMES_PROGRESS = "new_times://progress";

struct RefreshArgs : EditArgs {
    std::string voice_id;
    bool burn_subs = false;
    bool denoise_output = false;
    std::uint32_t max_auto_synth = 0;
};

struct NewTimesResult {
    bool confirm = false;  // "confirm": more sentences lack speech than allowed; nothing was built
    std::uint32_t need_synth = 0;
    std::uint32_t total = 0;
    std::vector<NewTime> times;  // with "done"
};

// {status, need_synth, total, times (null with "confirm")}
nlohmann::ordered_json new_times_result_json(const NewTimesResult& r);
// {done, total}
std::string new_times_progress_payload(std::uint64_t done, std::uint64_t total);

// Sends "new_times://progress" once per built clip. Pause and cancel of the jobs do not touch it.
Result<NewTimesResult> refresh_new_times(const RefreshArgs& args, EventSink& events);

}  // namespace zn::preview
