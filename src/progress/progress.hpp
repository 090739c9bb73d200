#pragma once
// Progress of long jobs: one operation, two destinations. In windowed mode
// progress becomes the event "phase://progress"; on the command line a line
// on standard output.
#include <string>
#include <string_view>

namespace zn {

// Where events go: the desktop shell forwards them to every window, tests record them.
class EventSink {
public:
    virtual ~EventSink() = default;
    // `payload` is the event's JSON text. Must not throw; a failed delivery is dropped.
    virtual void emit(std::string_view event, const std::string& payload) = 0;
};

// What a job passes to its steps: no event sink means command-line mode.
struct ProgressSink {
    EventSink* events = nullptr;
    std::string job_id;
};

// The sink of the headless run.
ProgressSink cli_progress_sink();

// Reports one step (pct from 0 to 100). Never fails.
void emit_progress(const ProgressSink& sink, std::string_view stage, std::string_view msg, float pct);

// The command-line progress line, without the line feed: "[  5%] extract  步骤 1/4: 提取音频...".
std::string progress_line(std::string_view stage, std::string_view msg, float pct);
// The payload of "phase://progress": {"job_id","stage","pct","msg"} in this order.
std::string progress_payload(std::string_view job_id, std::string_view stage, std::string_view msg, float pct);

// "HH:MM:SS" of whole seconds; negative and NaN count as 0, the fraction is dropped.
std::string format_hms(double seconds);

}  // namespace zn
