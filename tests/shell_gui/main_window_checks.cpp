// The main window end to end in the real shell: a lecture opened by a drop,
// phase 1 over the stand-in recognition engine and a fake chat model, an
// edited row, exports with the original and the synthesized voice, the edit
// restored by a fresh page without recognition or chat, a batch dropped on the
// original-voice zone, the question dialog's three answers and outside text
// shown as text.
//
//   xvfb-run -a dbus-run-session -- zentrik_gui_main_window <path of zentrik>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "driver/gui_driver.hpp"
#include "fakes/http_server.hpp"
#include "json/json_write.hpp"
#include "pipeline/clone_fixture.hpp"
#include "support/media_fixtures.hpp"
#include "support/scratch.hpp"

using namespace zn::shell;
using namespace zn::gui_test;

namespace {

// The checks look for window.__pwned staying undefined: had either string been parsed as markup,
// its script or onerror handler would have set it.
const std::string kScriptText = "<script>window.__pwned=1</script>";
const std::string kEvilName = "<img src=x onerror=window.__pwned=1>.mp4";

// "[i] text" lines of a prompt.
std::vector<std::string> numbered(const std::string& prompt) {
    // Keeps only the text after "[n] " in each matching line, in order. For example, "[3] 你好"
    // gives "你好", and lines without that prefix are dropped.
    static const std::regex line(R"(^\[(\d+)\] (.*)$)");
    std::vector<std::string> out;
    std::istringstream in(prompt);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_match(l, m, line)) out.push_back(m[2]);
    }
    return out;
}

zn::test::FakeResponse chat_reply(const std::string& content) {
    // Wraps the content in the chat-completions shape: choices[0].message.content.
    json body{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
    return zn::test::FakeResponse::json(200, body.dump());
}

// The chat model: the first sentence is a script tag, the rest are the words as
// they came; proof-reading finds one doubtful word in the first line.
struct Chat {
    zn::test::FakeHttpServer server;
    Chat() {
        // The system prompt, messages[0], picks the reply. Only the numbered lines of the user
        // message, messages[1], are used.
        server.on_request([](const zn::test::RecordedRequest& r) {
            json body = json::parse(r.body, nullptr, false);
            if (body.is_discarded()) return zn::test::FakeResponse::status_only(400);
            std::string system = body["messages"][0]["content"];
            auto items = numbered(body["messages"][1]["content"]);
            if (system.find("字幕编辑助手") != std::string::npos) {
                json sentences = json::array();
                for (std::size_t i = 0; i < items.size(); ++i)
                    sentences.push_back({{"text", i == 0 ? kScriptText : items[i] + "。"}, {"start_idx", i}, {"end_idx", i}});
                return chat_reply(json{{"sentences", sentences}}.dump());
            }
            // Any other request gets the same single issue at index 0, whatever was sent.
            json issues = json::array({{{"index", 0}, {"original", "script"}, {"suggestion", "脚本"}}});
            return chat_reply(json{{"issues", issues}}.dump());
        });
    }
};

std::string speech(const std::string&) {
    // Static, so the tone file is made once, on the first request, in the TMPDIR that make_fixture
    // set. The requested text is ignored, and every answer is the same audio.
    static const std::string mp3 = zn::test::read_file(
        zn::test::make_tone(fs::path(std::getenv("TMPDIR")) / "voice.mp3", 0.6, 440, 24000));
    return mp3;
}

// Photographs the main window at each stage (with ZNTK_SHOTS set), at
// ZNTK_SHOT_SIZE ("1400x900").
void shot(Shell& shell, const std::string& name) { zn::gui_test::shot(shell, "main", name); }

void size_for_shots(Shell& shell) {
    const char* size = std::getenv("ZNTK_SHOT_SIZE");
    int w = 0, h = 0;
    // Resizes only when ZNTK_SHOTS is set and ZNTK_SHOT_SIZE parses as WxH; "1400x900" gives 1400
    // and 900. The 800 ms wait lets the page relayout before the first shot.
    if (!std::getenv("ZNTK_SHOTS") || !size || std::sscanf(size, "%dx%d", &w, &h) != 2) return;
    gtk_window_resize(GTK_WINDOW(shell.window("main")), w, h);
    iterate_until([] { return false; }, std::chrono::milliseconds(800));
}

// Created in prepare, before the shell starts, so the configuration can carry their URLs. The
// checks read their request counters.
Chat* chat = nullptr;
zn::test::FakeVoice* voice = nullptr;
fs::path whisper_log;

std::size_t transcriptions() {
    std::ifstream in(whisper_log);
    std::size_t n = 0;
    // Counts the lines of the log named by FAKE_WHISPER_LOG that contain "transcribe" in quotes.
    // check_lecture compares this count before and after the reload.
    for (std::string l; std::getline(in, l);) n += l.find("\"transcribe\"") != std::string::npos;
    return n;
}

void prepare(Fixture& fx) {
    whisper_log = fx.root / "whisper.log";
    setenv("ZNTK_PYTHON", "python3", 1);
    // PYTHONPATH is searched before the installed packages, so the python3 named by ZNTK_PYTHON
    // finds the modules under fake_faster_whisper first.
    setenv("PYTHONPATH", (fs::path(ZNTK_TEST_DATA_DIR) / "fake_faster_whisper").c_str(), 1);
    setenv("FAKE_WHISPER_LOG", whisper_log.c_str(), 1);
    setenv("CUSTOM_LLM_API_KEY", "sk-test", 1);
    chat = new Chat();
    voice = new zn::test::FakeVoice(speech);
    // Segmentation and proof-reading go to the fake chat server under a custom provider. Voices
    // default to the original mode, with the custom API at the fake voice service. Denoising is
    // off.
    json cfg = {
        {"version", 1},
        {"semantic", {{"provider", "custom"}, {"custom_base", chat->server.url("/v1")}, {"custom_model", "fake"}}},
        {"voices", {{"mode", "original"}, {"source", "custom_api"}, {"custom_api_current", "voice-1"}}},
        {"custom_api_base", voice->config().custom_api_base.value_or("")},
        {"denoise", {{"asr_enabled", false}, {"output_mode", "off"}}},
        {"whisper", {{"model_size", "small"}, {"device", "auto"}, {"compute_type", "auto"}}},
    };
    zn::test::write_file(fx.data / "app-config.json", cfg.dump());
    for (const char* name : {"讲课.mp4", "a.mp4", "b.mp4"}) make_video(fx.videos / name, 4.0);
    // A copy of a.mp4 whose name contains markup, used by check_outside_names.
    fs::copy_file(fx.videos / "a.mp4", fx.videos / kEvilName);
    // A non-video in the videos folder, which the batch must skip.
    zn::test::write_file(fx.videos / "notes.txt", "not a video");
    if (std::getenv("ZNTK_SHOTS")) {
        // A saved edit with gap rows, for the photographs.
        make_video(fx.videos / "gaps.mp4", 12.0);
        auto row = [](bool gap, const char* text, double s, double e, bool checked) {
            return json{{"isGap", gap}, {"text", text}, {"start", s}, {"end", e}, {"checked", checked}, {"speed", 1},
                        {"muted", false}, {"aiMuted", false}, {"hidden", false}};
        };
        json rows = json::array({row(false, "同学们好，今天我们讲卷积定理。", 0.4, 3.1, true),
                                 row(true, "", 3.1, 3.8, true), row(false, "先回顾一下线性时不变系统。", 3.8, 6.2, true),
                                 row(true, "", 6.2, 9.5, false), row(false, "😀 这一步很关键，大家注意。", 9.5, 11.6, true)});
        rows[2]["suspects"] = json::array({{{"original", "线性"}, {"suggestion", nullptr}}});
        // Written where the program keeps a video's saved edit (the same <stem>_缓存/字幕 path that
        // check_lecture reads), so dropping gaps.mp4 restores these rows.
        zn::test::write_file(fx.videos / "gaps_缓存" / "字幕" / "subs_edited.json",
                             json{{"rows", rows}, {"voiceMode", "original"}, {"voiceSource", "custom_api"}}.dump());
    }
}

// Runs `script` in the main page as an async function body.
std::string run(Shell& shell, const std::string& script, const std::map<std::string, std::string>& args = {}) {
    return eval(shell, "main", script, args);
}

bool log_has(Shell& shell, const std::string& text, int seconds = 20) {
    // json(text).dump() turns the text into a quoted, escaped string literal, so quotes or
    // backslashes in it cannot break the script.
    return wait_true(shell, "main", "document.querySelector('.log-box').innerText.includes(" + json(text).dump() + ")",
                     seconds);
}

void click_button(Shell& shell, const std::string& label) {
    // Matches the trimmed text exactly. A missing button throws in the page, which comes back as
    // "ERROR: ..." and is ignored here, so the failure shows in the checks that follow.
    run(shell, "const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label);"
               "if (!b) throw new Error('no button ' + label); b.click(); return true;",
        {{"label", label}});
}

// Closes the success card once it shows `title`.
bool success_card(Shell& shell, const std::string& title, int seconds) {
    bool shown = wait_true(shell, "main",
                           "document.querySelector('.success-card')?.innerText.includes(" + json(title).dump() + ")",
                           seconds);
    // Clicks the card's button even when the wait timed out; the optional chaining makes that a
    // no-op when no card is shown.
    run(shell, "document.querySelector('.success-card button')?.click(); return true;");
    return shown;
}

// The invoke commands the page sends from now on, kept in window.__cmds.
void record_commands(Shell& shell) {
    // Replaces postMessage on the invoke handler, recording each message's cmd field before
    // forwarding it. A reloaded page loses the wrapper, so this must run after the reload.
    run(shell, "window.__cmds = []; const h = window.webkit.messageHandlers.invoke; const post = h.postMessage.bind(h);"
               "h.postMessage = (text) => { window.__cmds.push(JSON.parse(text).cmd); return post(text); }; return true;");
}

bool commands_include(Shell& shell, const std::string& cmd) {
    return run(shell, "return window.__cmds.includes(cmd);", {{"cmd", cmd}}) == "true";
}

void check_lecture(Shell& shell, const Fixture& fx) {
    const fs::path lecture = fx.videos / "讲课.mp4";
    drop_on(shell, "manual", {lecture.string()});
    // The first load is given up to 60 s.
    check("a lecture dropped on the manual zone is loaded", log_has(shell, "已加载：讲课.mp4（320×240）", 60),
          run(shell, "return document.querySelector('.log-box').innerText;"));

    shot(shell, "2-loaded");
    click_button(shell, "▶ 开始处理");
    wait_true(shell, "main", "document.querySelector('.job-card')", 10);
    shot(shell, "3-phase1-job");
    // Two text fields are the least the fake can give: it returns one sentence per numbered item.
    bool rows = wait_true(shell, "main", "document.querySelectorAll('.row input[type=text]').length >= 2", 90);
    check("phase 1 fills the rows", rows);
    if (!rows) return;
    // The fake proof-reader always reports its one issue at index 0, so the first row should show
    // the finding's "?".
    check("the chat model's findings show on their row",
          wait_true(shell, "main", "document.querySelectorAll('.row')[0].innerText.includes('?')", 5));
    // Both sides are compact JSON, so the expected text is exactly
    // ["<script>window.__pwned=1</script>",true].
    check("a subtitle with a script tag shows as text and runs nothing",
          run(shell, "return [document.querySelector('.row input[type=text]').value, window.__pwned === undefined];") ==
              json::array({kScriptText, true}).dump());

    // Hovering the finding only sets up the photograph. The mouseleave and the 400 ms wait close
    // it again before the next shot.
    run(shell, "document.querySelector('.row .badge, .row [class*=badge]')?.dispatchEvent("
               "new MouseEvent('mouseenter', {bubbles: true})); return true;");
    shot(shell, "4-rows-finding-open");
    run(shell, "document.querySelector('.row .badge')?.dispatchEvent(new MouseEvent('mouseleave', {bubbles: true}));"
               "return true;");
    iterate_until([] { return false; }, std::chrono::milliseconds(400));
    shot(shell, "4b-rows-gap");
    // Edit the last row as a user types into it.
    run(shell, "const f = [...document.querySelectorAll('.row input[type=text]')].at(-1); f.focus();"
               "f.value = f.value + '（改）'; f.dispatchEvent(new Event('input', {bubbles: true})); return true;");

    // This export uses the original voice from the configuration, so its outputs carry the _原声
    // suffix.
    click_button(shell, "导出");
    wait_true(shell, "main", "document.querySelector('.job-card')", 10);
    shot(shell, "5-export-job");
    wait_true(shell, "main", "document.querySelector('.success-card')", 120);
    shot(shell, "6-success");
    check("the original-voice export ends with the success card", success_card(shell, "处理完成", 120));
    check("the original-voice output and its subtitles exist",
          fs::exists(fx.videos / "讲课_原声.mp4") && fs::exists(fx.videos / "讲课_原声.srt"));

    // Switching the voice-mode radio to clone makes the next export synthesize speech through the
    // fake voice service, giving outputs with the _AI声 suffix.
    run(shell, "document.querySelector('input[name=voice-mode][value=clone]').click(); return true;");
    click_button(shell, "导出");
    check("the synthesized-voice export ends with the success card", success_card(shell, "处理完成", 120));
    check("the synthesized-voice output and its subtitles exist",
          fs::exists(fx.videos / "讲课_AI声.mp4") && fs::exists(fx.videos / "讲课_AI声.srt"));
    check("the synthesized voice came from the speech service", voice->requests() > 0);

    const fs::path saved = fx.videos / "讲课_缓存" / "字幕" / "subs_edited.json";
    // The edit may reach the file after the export finishes, so this waits up to 5 s for it.
    iterate_until([&] { return zn::test::read_file(saved).find("（改）") != std::string::npos; }, std::chrono::seconds(5));
    check("the edit is saved beside the video", zn::test::read_file(saved).find("（改）") != std::string::npos);

    // A fresh page over the same program: the edit comes back from the saved file alone.
    const std::size_t chats = chat->server.request_count(), heard = transcriptions();
    // The reload is deferred with setTimeout so this eval can return before the page goes away.
    // The __oldPage marker lets the wait below tell the old page from the fresh one.
    run(shell, "window.__oldPage = true; setTimeout(() => location.reload(), 0); return true;");
    bool up = wait_true(shell, "main", "!window.__oldPage && document.querySelector('[data-zone=manual]')", 60);
    // Recording starts on the fresh page before the drop, so the drop's commands are captured.
    record_commands(shell);
    if (up) drop_on(shell, "manual", {lecture.string()});
    check("reopened, the edit is restored",
          up && wait_true(shell, "main",
                          "[...document.querySelectorAll('.row input[type=text]')].some((f) => f.value.endsWith('（改）'))",
                          20));
    // The counts taken before the reload must be unchanged, and no start_phase1 may have been
    // sent, which shows the rows came from the saved file alone.
    check("the restore asked neither the recognition engine nor the chat model",
          chat->server.request_count() == chats && transcriptions() == heard && !commands_include(shell, "start_phase1"));
}

void check_batch(Shell& shell, const Fixture& fx) {
    drop_on(shell, "original",
            {(fx.videos / "a.mp4").string(), (fx.videos / "b.mp4").string(), (fx.videos / "notes.txt").string()});
    // Three paths are dropped, but the log must report only two queued, because notes.txt is
    // filtered out.
    check("the batch takes the two videos, not the text file", log_has(shell, "⚡ 全自动出片「原声」入队 2 个（待处理 2）"));
    check("the batch ends with the card that counts its videos", success_card(shell, "成功自动剪辑 2 个文件", 180));
    check("both videos are rendered with their subtitles",
          fs::exists(fx.videos / "a_原声.mp4") && fs::exists(fx.videos / "a_原声.srt") &&
              fs::exists(fx.videos / "b_原声.mp4") && fs::exists(fx.videos / "b_原声.srt"));
    check("nothing is made of the text file", !fs::exists(fx.videos / "notes_原声.mp4"));
}

// The open question dialog of the main window, if any.
GtkDialog* question_dialog() {
    // The list holds the windows without references, so only the list itself is freed. The last
    // visible message dialog found is the one answered.
    GList* tops = gtk_window_list_toplevels();
    GtkDialog* found = nullptr;
    for (GList* t = tops; t; t = t->next)
        if (GTK_IS_MESSAGE_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) found = GTK_DIALOG(t->data);
    g_list_free(tops);
    return found;
}

void check_questions(Shell& shell) {
    struct Case {
        const char* name;
        std::function<void(GtkDialog*)> answer;
        const char* expected;
    };
    // Each case opens a fresh question and answers it one way. Yes gives true, no gives false, and
    // both ways of dismissing give null, compared as eval's JSON text.
    const Case cases[] = {
        {"the first button answers yes", [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_YES); }, "true"},
        {"the second button answers no", [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_NO); }, "false"},
        {"Escape dismisses the question", [](GtkDialog* d) { g_signal_emit_by_name(d, "close"); }, "null"},
        {"the window's close button dismisses the question", [](GtkDialog* d) { gtk_window_close(GTK_WINDOW(d)); },
         "null"},
    };
    for (const auto& c : cases) {
        // window.__asked is reset first, so the wait below only sees this round's answer. The
        // reply text is parsed and its ok field kept.
        run(shell, "window.__asked = undefined; window.webkit.messageHandlers.shell.postMessage(JSON.stringify("
                   "{op: 'ask', title: '问题', message: '继续？', okLabel: '是', cancelLabel: '否'}))"
                   ".then((t) => { window.__asked = JSON.parse(t).ok; }); return true;");
        GtkDialog* dialog = nullptr;
        // The dialog is created in this process, so it is found among GTK's toplevels rather than
        // in the page.
        iterate_until([&] { return (dialog = question_dialog()) != nullptr; }, std::chrono::seconds(5));
        if (dialog) c.answer(dialog);
        bool answered = wait_true(shell, "main", "window.__asked !== undefined", 5);
        std::string got = run(shell, "return window.__asked;");
        // If no dialog appeared within 5 s, nothing was answered and the check fails, showing what
        // the page holds.
        check(std::string("question dialog: ") + c.name, dialog && answered && got == c.expected, got);
    }
}

void check_outside_names(Shell& shell, const Fixture& fx) {
    drop_on(shell, "manual", {(fx.videos / kEvilName).string()});
    // The literal name must appear in the log, and the document must contain no img element, which
    // would show the name had been parsed as markup.
    check("a video named like markup shows literally and runs nothing",
          log_has(shell, "已加载：" + kEvilName) &&
              run(shell, "return window.__pwned === undefined && !document.querySelector('img');") == "true");
}

void run_checks(Shell& shell, const Fixture& fx) {
    bool ready = wait_true(shell, "main", "document.querySelector('[data-zone=manual]')", 30);
    check("the main window shows its load bar", ready);
    if (!ready) return;
    // Questions go first, on the empty page, and the outside-name drop comes last, after the
    // lecture and the batch.
    size_for_shots(shell);
    shot(shell, "1-empty");
    check_questions(shell);
    check_lecture(shell, fx);
    check_batch(shell, fx);
    check_outside_names(shell, fx);
    // gaps.mp4 and its saved edit exist only when prepare ran with ZNTK_SHOTS set, so this
    // photograph step needs the same variable.
    if (std::getenv("ZNTK_SHOTS")) {
        drop_on(shell, "manual", {(fx.videos / "gaps.mp4").string()});
        wait_true(shell, "main", "document.querySelectorAll('.row.gap').length >= 2", 60);
        iterate_until([] { return false; }, std::chrono::milliseconds(1000));
        shot(shell, "7-gap-rows");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int code = run_program(argc, argv, run_checks, prepare);
    delete voice;
    delete chat;
    return code;
}
