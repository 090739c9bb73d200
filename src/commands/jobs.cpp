/*
 * Launches long jobs on detached threads and builds the events that end them. start_job clears the
 * shared pause and cancel flags before it makes an id, so a new job never inherits an earlier
 * cancel. The task then reports through a ProgressSink labelled with that id. The finish helpers
 * turn a result into a single finished or error event, and a cancel counts as finished with no
 * output. Every emitter does nothing when the sink has no event target.
 */
#include "commands/jobs.hpp"

#include <thread>

#include <nlohmann/json.hpp>

#include "job_control/job_control.hpp"
#include "json/json_write.hpp"
#include "core/stray_exception.hpp"
#include "text/utf8.hpp"
#include "text/uuid.hpp"

namespace zn::commands {

std::string new_job_id() { return "job-" + text::uuid_v4(); }

std::string start_job(EventSink& events, std::function<void(const ProgressSink&)> task) {
    // The flags are cleared on the caller's thread before the job thread exists, so a cancel that
    // arrives after the id is answered applies to this job.
    clear_job_flags();
    std::string id = new_job_id();
    std::thread([sink = ProgressSink{&events, id}, task = std::move(task)] {
        // A task that throws still ends its job: with the exception as its error.
        if (auto stray = catch_stray([&] { task(sink); }))
            (void)catch_stray([&] { emit_job_error(sink, stray_text(stray)); });
    }).detach();
    return id;
}

std::string start_render_job(EventSink& events,
                             std::function<Result<std::filesystem::path>(const ProgressSink&)> render) {
    return start_job(events, [render = std::move(render)](const ProgressSink& sink) {
        // The render's path-or-error result becomes the job's single end event.
        finish_render_job(sink, render(sink));
    });
}

std::string finished_payload(std::string_view job_id, const std::optional<std::string>& output_path) {
    nlohmann::ordered_json j;
    j["job_id"] = std::string(job_id);
    // A missing path is written as JSON null rather than left out, so the payload always has
    // job_id then output_path.
    j["output_path"] = output_path ? nlohmann::ordered_json(*output_path) : nlohmann::ordered_json(nullptr);
    return json::dump(j);
}

std::string error_payload(std::string_view job_id, std::string_view msg) {
    nlohmann::ordered_json j;
    j["job_id"] = std::string(job_id);
    j["msg"] = std::string(msg);
    return json::dump(j);
}

std::string result_payload(std::string_view job_id, const std::vector<SubLine>& subs,
                           const std::vector<QcIssue>& issues) {
    nlohmann::ordered_json j;
    j["job_id"] = std::string(job_id);
    auto& s = j["subs"] = nlohmann::ordered_json::array();
    for (const auto& l : subs) {
        nlohmann::ordered_json o;
        o["text"] = l.text;
        o["start"] = l.start;
        o["end"] = l.end;
        s.push_back(std::move(o));
    }
    auto& is = j["issues"] = nlohmann::ordered_json::array();
    for (const auto& i : issues) {
        nlohmann::ordered_json o;
        o["index"] = i.index;
        o["original"] = i.original;
        // An issue with no suggestion is written with suggestion null, so every issue record has
        // the same three fields.
        o["suggestion"] = i.suggestion ? nlohmann::ordered_json(*i.suggestion) : nlohmann::ordered_json(nullptr);
        is.push_back(std::move(o));
    }
    return json::dump(j);
}

void emit_job_finished(const ProgressSink& sink, const std::optional<std::string>& output_path) {
    if (sink.events) sink.events->emit(EVENT_FINISHED, finished_payload(sink.job_id, output_path));
}

void emit_job_error(const ProgressSink& sink, std::string_view msg) {
    if (sink.events) sink.events->emit(EVENT_ERROR, error_payload(sink.job_id, msg));
}

void emit_phase_result(const ProgressSink& sink, const std::vector<SubLine>& subs,
                       const std::vector<QcIssue>& issues) {
    if (sink.events) sink.events->emit(EVENT_RESULT, result_payload(sink.job_id, subs, issues));
}

void finish_render_job(const ProgressSink& sink, const Result<std::filesystem::path>& result) {
    if (result) emit_job_finished(sink, text::path_to_text(*result));
    else if (result.error().is_cancelled()) emit_job_finished(sink, std::nullopt);
    else emit_job_error(sink, app_error_text(result.error()));
}

void finish_job_without_output(const ProgressSink& sink, const Status& result) {
    // Success and cancel both emit finished with a null path; only a real error produces an error
    // event.
    if (result || result.error().is_cancelled()) emit_job_finished(sink, std::nullopt);
    else emit_job_error(sink, app_error_text(result.error()));
}

}  // namespace zn::commands
