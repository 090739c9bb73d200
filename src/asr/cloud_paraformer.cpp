/*
 * Runs one recognition of a WAV file against a streaming speech service over a WebSocket and
 * returns its timed words. After connecting with the key as a bearer header, the caller sends
 * run-task and waits for task-started. A separate thread then streams the audio frames and
 * finish-task, while the calling thread collects result-generated sentences until task-finished or
 * the connection closes. Sentences are kept by begin time and joined in that order at the end.
 * Every exit after the sender thread starts goes through stop_sender, which aborts the socket and
 * joins the thread.
 */
#include "asr/cloud_paraformer.hpp"

#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "asr/sidecar.hpp"
#include "endpoints/endpoints.hpp"
#include "fs/state_file.hpp"
#include "json/json_document.hpp"
#include "json/json_lookup.hpp"
#include "json/json_write.hpp"
#include "logging/log.hpp"
#include "net/http_client.hpp"
#include "core/stray_exception.hpp"
#include "text/utf8.hpp"
#include "text/uuid.hpp"

namespace zn::asr {

using nlohmann::json;
using zn::json::json_at;
using zn::json::json_i64;

namespace {

// Both messages of one run must carry the same task id; the parameters declare 16 kHz WAV input
// with a Chinese language hint.
json run_task_message(const std::string& task_id) {
    return {{"header", {{"action", "run-task"}, {"streaming", "duplex"}, {"task_id", task_id}}},
            {"payload",
             {{"function", "recognition"},
              {"input", json::object()},
              {"model", "paraformer-realtime-v2"},
              {"parameters", {{"format", "wav"}, {"language_hints", {"zh"}}, {"sample_rate", 16000}}},
              {"task", "asr"},
              {"task_group", "audio"}}}};
}

json finish_task_message(const std::string& task_id) {
    return {{"header", {{"action", "finish-task"}, {"streaming", "duplex"}, {"task_id", task_id}}},
            {"payload", {{"input", json::object()}}}};
}

// A text message's JSON and its "/header/event"; none for anything else.
struct Event {
    json doc;
    std::string name;
};
// Answers none for binary frames, text that is not JSON, and JSON without a string header event,
// so callers skip all of these with one check.
std::optional<Event> event_of(const net::WsRead& r) {
    if (!r.text) return std::nullopt;
    auto parsed = zn::json::read_json(r.data);
    if (!parsed) return std::nullopt;
    json doc = std::move(*parsed);
    const json* name = json_at(doc, {"header", "event"});
    if (!name || !name->is_string()) return std::nullopt;
    std::string event = name->get<std::string>();
    return Event{std::move(doc), std::move(event)};
}

std::string error_message(const json& doc) {
    const json* m = json_at(doc, {"header", "error_message"});
    return m && m->is_string() ? m->get<std::string>() : std::string("未知");
}

// The words of one sentence; words with no text, no whole-number times or
// times running backwards are left out.
std::vector<SubWord> sentence_words(const json& sentence) {
    std::vector<SubWord> out;
    const json* words = json_at(sentence, {"words"});
    if (!words || !words->is_array()) return out;
    for (const auto& w : *words) {
        const json* t = json_at(w, {"text"});
        std::string text = text::trim_unicode_ws(t && t->is_string() ? t->get_ref<const std::string&>() : "");
        auto b = json_i64(json_at(w, {"begin_time"}));
        auto e = json_i64(json_at(w, {"end_time"}));
        // Example: begin_time 1200 and end_time 1500 become 1.2 s and 1.5 s; an end of 1100 with a
        // begin of 1200 is dropped.
        if (text.empty() || !b || !e || *e < *b) continue;
        out.push_back({std::move(text), static_cast<double>(*b) / 1000.0, static_cast<double>(*e) / 1000.0});
    }
    return out;
}

}  // namespace

void send_pcm_frames(net::WebSocket& ws, std::string_view audio, std::string_view finish_task) {
    // Example: 30,000 bytes go out as frames of 12,800, 12,800 and 4,400 bytes. finish-task is
    // sent only when every frame was accepted, and its own failure is ignored.
    for (std::size_t at = 0; at < audio.size(); at += PARAFORMER_FRAME_BYTES)
        if (!ws.send_binary(audio.substr(at, PARAFORMER_FRAME_BYTES))) return;
    (void)ws.send_text(finish_task);
}

Result<std::vector<SubWord>> aliyun_paraformer_recognize(const std::filesystem::path& wav, std::string_view api_key,
                                                         const ParaformerLimits& limits) {
    if (text::trim_unicode_ws(api_key).empty())
        return fail(AppError::Asr("阿里云云端识别需要百炼 API Key（到「设置 → 识别设置 / API Key / 令牌」配置阿里云 key）"));
    std::string audio = ZN_TRY(zn::fs::read_bytes(wav));
    std::string task_id = text::uuid_v4_simple();

    net::WsConnectOptions opts{.url = endpoints::base(endpoints::DASHSCOPE_WS) + "/api-ws/v1/inference/",
                               .connect_timeout = limits.connect};
    // The authorization header is added only when header_value_ok accepts the text; otherwise the
    // connection goes ahead without it.
    std::string auth = "bearer " + std::string(api_key);
    if (net::header_value_ok(auth)) opts.headers.emplace_back("authorization", std::move(auth));
    opts.headers.emplace_back("x-dashscope-datainspection", "enable");
    auto connected = net::WebSocket::connect(opts);
    if (!connected) {
        // An Invalid error means the request itself could not be built, as opposed to a failure to
        // reach the service.
        if (connected.error().kind() == AppError::Kind::Invalid)
            return fail(AppError::Asr("构造 DashScope WS 请求失败: " + connected.error().text()));
        return fail(AppError::Asr("连接 DashScope 失败: " + connected.error().text()));
    }
    net::WebSocket& ws = *connected;

    if (auto sent = ws.send_text(zn::json::dump(run_task_message(task_id))); !sent)
        return fail(AppError::Asr("发送 run-task 失败: " + sent.error()));

    // Each read may wait up to limits.start; anything that is not an event, and events other than
    // task-started or task-failed, are skipped.
    for (;;) {
        auto r = ws.read(limits.start);
        using O = net::WsRead::Outcome;
        if (r.outcome == O::TimedOut) return fail(AppError::Asr("DashScope 启动超时（>30s）"));
        if (r.outcome == O::Closed) return fail(AppError::Asr("DashScope 在 task-started 前断开"));
        if (r.outcome == O::Error) return fail(AppError::Asr("DashScope WS 错误: " + r.error));
        auto ev = event_of(r);
        if (!ev) continue;
        if (ev->name == "task-failed") return fail(AppError::Asr("DashScope 启动失败: " + error_message(ev->doc)));
        if (ev->name == "task-started") break;
    }

    std::string finish = zn::json::dump(finish_task_message(task_id));
    // A sender that fails in any way stops sending, as when a send is refused.
    std::thread sender([&] { (void)catch_stray([&] { send_pcm_frames(ws, audio, finish); }); });
    // Whatever ends the collection, the sender must not outlive the socket:
    // cutting the connection ends a send in progress at once.
    auto stop_sender = [&] {
        ws.abort();
        sender.join();
    };

    // A std::map keeps sentences in begin-time order; a later result with the same begin time
    // replaces the earlier one, so repeated results for one sentence leave only the last.
    std::map<std::int64_t, std::vector<SubWord>> sentences;
    for (;;) {
        auto r = ws.read(limits.collect);
        using O = net::WsRead::Outcome;
        if (r.outcome == O::TimedOut) {
            stop_sender();
            return fail(AppError::Asr("DashScope 长时间无响应（>300s），已中止"));
        }
        if (r.outcome == O::Error) {
            stop_sender();
            return fail(AppError::Asr("DashScope WS 读取错误: " + r.error));
        }
        // A close from the server ends collection normally and keeps whatever sentences arrived
        // before it.
        if (r.outcome == O::Closed) break;
        auto ev = event_of(r);
        if (!ev) continue;
        if (ev->name == "task-finished") break;
        if (ev->name == "task-failed") {
            stop_sender();
            return fail(AppError::Asr("阿里云 Paraformer 识别失败: " + error_message(ev->doc)));
        }
        if (ev->name != "result-generated") continue;
        const json* sentence = json_at(ev->doc, {"payload", "output", "sentence"});
        if (!sentence || sentence->is_null()) continue;
        // A sentence without a whole-number begin_time is filed under key 0.
        sentences[json_i64(json_at(*sentence, {"begin_time"})).value_or(0)] = sentence_words(*sentence);
    }
    // The sender is stopped on the normal path too, since it may still be sending or blocked on a
    // send.
    stop_sender();

    std::vector<SubWord> words;
    for (auto& [begin, list] : sentences) words.insert(words.end(), list.begin(), list.end());
    // No words counts as a failure even when the task finished without an error event.
    if (words.empty())
        return fail(AppError::Asr("阿里云云端识别无词级结果（音频静音/过短，或 key 无该模型权限）"));
    logging::info(ASR_LOG_TARGET, "阿里云 Paraformer 识别完成", {{"words", std::to_string(words.size())}});
    return words;
}

}  // namespace zn::asr
