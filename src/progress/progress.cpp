#include "progress/progress.hpp"

#include <cmath>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "json/json_write.hpp"
#include "logging/log.hpp"
#include "text/utf8.hpp"

namespace zn {

ProgressSink cli_progress_sink() { return ProgressSink{nullptr, "cli"}; }

std::string progress_line(std::string_view stage, std::string_view msg, float pct) {
    // Uses half-even rounding, so 2.5 shows "2" and 3.5 shows "4". NaN or infinity is printed as
    // is.
    std::string percent = std::isfinite(pct) ? fmt::format("{}", static_cast<long long>(text::round_half_even(pct)))
                                             : fmt::format("{}", pct);
    // The percent is right-aligned in three columns, and the stage is padded to eight columns.
    return fmt::format("[{:>3}%] {:<8} {}", percent, stage, msg);
}

std::string progress_payload(std::string_view job_id, std::string_view stage, std::string_view msg, float pct) {
    std::string out = "{\"job_id\":";
    json::append_string(out, job_id);
    out += ",\"stage\":";
    json::append_string(out, stage);
    out += ",\"pct\":" + json::number_text_f32(pct) + ",\"msg\":";
    json::append_string(out, msg);
    out += "}";
    return out;
}

void emit_progress(const ProgressSink& sink, std::string_view stage, std::string_view msg, float pct) {
    if (!sink.events) {
        static std::mutex stdout_mutex;
        std::string line = progress_line(stage, msg, pct) + "\n";
        std::lock_guard lock(stdout_mutex);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    } else {
        sink.events->emit("phase://progress", progress_payload(sink.job_id, stage, msg, pct));
    }
    logging::info("zentrik_lib::progress", msg,
                  {{"job", sink.job_id}, {"stage", std::string(stage)}, {"pct", json::number_text_f32(pct)}});
}

std::string format_hms(double seconds) {
    // Saturates to a whole count: 3725.9 s gives 3725, printed as "01:02:05". Hours past 99 simply
    // widen the field.
    std::uint64_t s = text::saturating_u64(seconds);
    return fmt::format("{:02}:{:02}:{:02}", s / 3600, (s % 3600) / 60, s % 60);
}

}  // namespace zn
