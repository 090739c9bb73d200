#pragma once
// The long jobs: their identifiers, how a start command launches one, and the
// events that end it. Nothing keeps a list of jobs; the id only labels events.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "progress/progress.hpp"
#include "core/records.hpp"

namespace zn::commands {

inline constexpr std::string_view EVENT_PROGRESS = "phase://progress";
inline constexpr std::string_view EVENT_RESULT = "phase://result";
inline constexpr std::string_view EVENT_FINISHED = "phase://finished";
inline constexpr std::string_view EVENT_ERROR = "phase://error";

// "job-" and a version-4 UUID in lower-case hyphenated form (40 characters);
// the random bytes come from the operating system.
std::string new_job_id();

// The steps every job start shares once its arguments are read: clears the
// pause and cancel flags, makes a job id, runs `task` on a detached thread
// with a sink for that id and answers the id at once. The task must end with
// exactly one end event (emit_job_finished / emit_job_error); an exception
// escaping it ends the job with "phase://error" carrying the exception's text.
std::string start_job(EventSink& events, std::function<void(const ProgressSink&)> task);

// start_job for a render whose result is the output video's path; the job
// ends through finish_render_job.
std::string start_render_job(EventSink& events,
                             std::function<Result<std::filesystem::path>(const ProgressSink&)> render);


// "phase://finished" {job_id, output_path} (path null after phase 1 and after a cancel).
void emit_job_finished(const ProgressSink& sink, const std::optional<std::string>& output_path);
// "phase://error" {job_id, msg}.
void emit_job_error(const ProgressSink& sink, std::string_view msg);
// "phase://result" {job_id, subs, issues}.
void emit_phase_result(const ProgressSink& sink, const std::vector<SubLine>& subs,
                       const std::vector<QcIssue>& issues);

// The end of a render: the path (lossy UTF-8) as finished, a cancel as finished
// with null, any other error as "phase://error" with its display text.
void finish_render_job(const ProgressSink& sink, const Result<std::filesystem::path>& result);

// The end of any job whose result is no path: success and cancel as finished
// with null, any other error as "phase://error".
void finish_job_without_output(const ProgressSink& sink, const Status& result);

// Event payloads, in field order.
std::string finished_payload(std::string_view job_id, const std::optional<std::string>& output_path);
std::string error_payload(std::string_view job_id, std::string_view msg);
std::string result_payload(std::string_view job_id, const std::vector<SubLine>& subs,
                           const std::vector<QcIssue>& issues);

}  // namespace zn::commands
