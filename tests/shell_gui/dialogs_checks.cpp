// The settings, voice, environment and setup dialogs end to end in the real
// shell: a machine without ffmpeg gets the guide at start and the one-click
// setup against a fake download server; keys, the chat-model test, a MiniMax
// clone, a pinned ffmpeg and the update dialog against fakes on 127.0.0.1.
//
//   xvfb-run -a dbus-run-session -- zentrik_gui_dialogs <path of zentrik>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "driver/gui_driver.hpp"
#include "fakes/http_server.hpp"
#include "setup/setup_fixture.hpp"
#include "support/scratch.hpp"

using namespace zn::shell;
using namespace zn::gui_test;
using zn::test::FakeHttpServer;
using zn::test::FakeResponse;
using zn::test::RecordedRequest;

namespace {

// Stands in for ffmpeg and ffprobe once downloaded: the machine's own, by absolute path.
std::string wrapper(const char* tool) { return std::string("#!/bin/sh\nexec /usr/bin/") + tool + " \"$@\"\n"; }

// Update notes carrying markup and an onerror handler. The update check expects them shown as
// literal text, with no img or b element made and window.__pwned never set.
const std::string kEvilNotes = "<img src=x onerror=\"window.__pwned=1\">修复了 <b>字幕</b>";

// The maker's server: downloads with their checksum feed, the update feed, and
// the two model sources, whose speed test answers late and then 404.
struct Maker {
    // One fake server answers every endpoint of the maker; files maps a request path to its body.
    FakeHttpServer http;
    std::map<std::string, std::string> files;
    Maker() {
        files["/download/linux/ffmpeg"] = wrapper("ffmpeg");
        files["/download/linux/ffprobe"] = wrapper("ffprobe");
        // The checksum feed is built from the same wrapper bytes that are served, so the
        // downloaded tools pass their check.
        files["/download/linux/files.json"] = zn::test::feed_json(
            {{"bin/ffmpeg", files["/download/linux/ffmpeg"]}, {"bin/ffprobe", files["/download/linux/ffprobe"]}});
        files["/update/latest.json"] = json{{"version", "0.2.0"}, {"notes", kEvilNotes}, {"url", "/download"}}.dump();
        files["/consumer/speech/synthesize/readaloud/voices/list"] = json::array({
            {{"ShortName", "zh-CN-XiaoxiaoNeural"}, {"FriendlyName", "Microsoft Xiaoxiao Online"}, {"LocaleName", "zh-CN"}},
            {{"ShortName", "en-US-AriaNeural"}, {"FriendlyName", "Microsoft Aria Online"}, {"LocaleName", "en-US"}},
            {{"ShortName", "ja-JP-NanamiNeural"}, {"FriendlyName", "Microsoft Nanami Online"}, {"LocaleName", "ja-JP"}},
        }).dump();
        // Model paths are matched before the table lookup: each answers 404 after 2.5 s. The delay
        // keeps the local-recognition setup on its mirror step long enough for its dialog to be
        // closed and reopened, and the 404 is the failure that step expects.
        http.on_request([this](const RecordedRequest& r) {
            if (r.path.ends_with("/model.bin")) return FakeResponse::status_only(404).after(std::chrono::milliseconds(2500));
            auto f = files.find(r.path);
            if (f == files.end()) return FakeResponse::text(404, "no such file");
            auto answer = FakeResponse::file(r, f->second);
            // ffprobe comes late, so the progress of ffmpeg stays on screen a while
            if (r.path.ends_with("/ffprobe")) answer.after(std::chrono::milliseconds(2500));
            return answer;
        });
    }
};

// Builds a 200 reply with the content at choices[0].message.content.
FakeResponse chat_reply(const std::string& content) {
    json body{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
    return FakeResponse::json(200, body.dump());
}

// The three fakes the shell is pointed at through the ZNTK_ENDPOINT_* variables set in prepare.
struct Fakes {
    Maker maker;
    FakeHttpServer chat;
    FakeHttpServer minimax;
    Fakes() {
        // Every request gets the same reply; only the last request's Authorization header is
        // checked later.
        chat.on_request([](const RecordedRequest&) { return chat_reply(R"({"pong": true})"); });
        // An upload yields file id f-77 and a clone reports status 0; every other path answers
        // 404.
        minimax.on_request([](const RecordedRequest& r) {
            if (r.path.ends_with("/files/upload"))
                return FakeResponse::json(200, R"({"file":{"file_id":"f-77"},"base_resp":{"status_code":0}})");
            if (r.path.ends_with("/voice_clone"))
                return FakeResponse::json(200, R"({"base_resp":{"status_code":0,"status_msg":"success"}})");
            return FakeResponse::text(404, "no");
        });
    }
};

// Set in prepare and read by the checks, which run_program takes as two separate callbacks.
Fakes* fakes = nullptr;
fs::path sample, video;

// Small helpers in the page: the top dialog, its buttons, the menus, the notices.
constexpr const char* kHelpers = R"(
    window.__t = {
      box() { const all = document.querySelectorAll('.dlg-box, .dialog'); return all[all.length - 1] || null; },
      text() { const b = this.box(); return b ? b.textContent : ''; },
      button(label, root) {
        return [...(root || this.box() || document).querySelectorAll('button')].find((b) => b.textContent.trim() === label) || null;
      },
      click(label, root) { const b = this.button(label, root); if (!b || b.disabled) return false; b.click(); return true; },
      async menu(title, entry) {
        const t = [...document.querySelectorAll('.menu-title')].find((e) => e.textContent.trim() === title);
        if (!t) return false;
        t.click();
        await new Promise((r) => setTimeout(r, 50));
        const e = [...document.querySelectorAll('.menu-entry')].find((x) => x.firstElementChild?.textContent.trim() === entry);
        if (!e) return false;
        e.click();
        await new Promise((r) => setTimeout(r, 50));
        return true;
      },
      notices() { return [...document.querySelectorAll('.toast-text')].map((n) => n.textContent); },
      hasNotice(text) { return this.notices().includes(text); },
      fill(selector, value, root) {
        const el = (root || this.box()).querySelector(selector);
        if (!el) return false;
        el.value = value;
        el.dispatchEvent(new Event('input', { bubbles: true }));
        return true;
      },
    };
    return true;)";

// JSON-encodes a string into a quoted, escaped literal, so a label holding quotes can be spliced
// into page script.
std::string js_string(const std::string& s) { return json(s).dump(); }

// True only when the top dialog had an enabled button with that exact label and it was clicked;
// eval returns the result as JSON text.
bool click(Shell& shell, const std::string& label) {
    return eval(shell, "main", "return window.__t.click(" + js_string(label) + ");") == "true";
}

// Awaited because the helper pauses 50 ms after opening the menu and again after choosing the
// entry.
bool menu(Shell& shell, const std::string& title, const std::string& entry) {
    return eval(shell, "main", "return await window.__t.menu(" + js_string(title) + ", " + js_string(entry) + ");") ==
           "true";
}

// Polls the text of the topmost dialog, the last .dlg-box or .dialog in the page, for up to
// `seconds`.
bool box_shows(Shell& shell, const std::string& text, int seconds = 20) {
    return wait_true(shell, "main", "window.__t.text().includes(" + js_string(text) + ")", seconds);
}

// Matches a notice's whole text, not a part of it.
bool notice_shown(Shell& shell, const std::string& text, int seconds = 20) {
    return wait_true(shell, "main", "window.__t.hasNotice(" + js_string(text) + ")", seconds);
}

// Whether the click found a button is not checked; the 150 ms of event pumping lets the dialog go
// before the next step.
void close_dialog(Shell& shell, const std::string& label) {
    click(shell, label);
    iterate_until([] { return false; }, std::chrono::milliseconds(150));
}

// The configuration file as an object ({} while unreadable).
json config_file(const Fixture& fx) {
    // Text that is unreadable or not an object yields {}.
    json cfg = parse(zn::test::read_file(fx.data / "app-config.json"));
    return cfg.is_object() ? cfg : json::object();
}

// A member of the file's configuration, null when missing.
json config_at(const Fixture& fx, const json::json_pointer& at) {
    json cfg = config_file(fx);
    // Checked first so that a missing member comes back as null.
    return cfg.contains(at) ? cfg[at] : json();
}

// Answers the native file chooser, once it is up, with `path`.
bool answer_file_chooser(const std::string& path) {
    // The first wait polls the top-level windows for up to 10 s for a visible file chooser; the
    // list is freed on each pass. The second wait repeats until the chooser reports the set path,
    // since it may not take the name at once.
    GtkWidget* chooser = nullptr;
    iterate_until([&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                chooser = GTK_WIDGET(l->data);
        g_list_free(tops);
        return chooser != nullptr;
    }, std::chrono::seconds(10));
    if (!chooser) return false;
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), path.c_str());
    bool chosen = false;
    iterate_until([&] {
        char* now = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        chosen = now && path == now;
        g_free(now);
        return chosen;
    }, std::chrono::seconds(10));
    // The chooser is answered either way; it is cancelled when the path never took.
    gtk_dialog_response(GTK_DIALOG(chooser), chosen ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    return chosen;
}

// Photographs the main window as "dialogs-<name>.png" (with ZNTK_SHOTS set).
void shot(Shell& shell, const std::string& name) { zn::gui_test::shot(shell, "main", "dialogs-" + name); }

// PATH is empty from prepare, so the guide must open by itself at start.
void guide_and_setup(Shell& shell, const Fixture& fx) {
    check("without ffmpeg the guide opens at start",
          box_shows(shell, "运行环境检查") && box_shows(shell, "✗ 必需") && box_shows(shell, "本次需下载：FFmpeg"));
    shot(shell, "guide-missing");
    eval(shell, "main", "document.querySelector('.dlg-layer').click(); return true;");
    // The one-second wait confirms that clicking the layer left the guide open.
    check("the dimmed layer does not close the guide", box_shows(shell, "运行环境检查", 1));

    check("the one-click setup starts", click(shell, "🚀 一键配置"));
    // "MB / " appears in the ffmpeg progress, which stays up while the ffprobe download is held
    // back 2.5 s.
    check("the guide shows the download's progress",
          wait_true(shell, "main", "(document.querySelector('[data-setup-progress]')?.textContent || '').includes('MB / ')"));
    shot(shell, "guide-setup");
    check("the setup ends ready",
          box_shows(shell, "全部就绪 ✓ 可以直接开始出片。", 30) &&
              eval(shell, "main", "return document.querySelector('[data-row=\"ffmpeg\"] [data-badge]').textContent.trim();") ==
                  "\"✓ 已就绪\"");
    check("the guide's final notice", notice_shown(shell, "配置完成，可以开始出片了"));
    std::error_code ec;
    // The error_code overload turns a missing file into a failed check instead of an exception.
    auto perms = fs::status(fx.data / "bin/ffmpeg", ec).permissions();
    check("the checked ffmpeg is in the data folder, executable",
          !ec && (perms & fs::perms::owner_exec) != fs::perms::none &&
              zn::test::read_file(fx.data / "bin/ffmpeg") == wrapper("ffmpeg"));
    check("the checksum feed was read",
          !fakes->maker.http.requests().empty() &&
              std::ranges::any_of(fakes->maker.http.requests(),
                                  [](const RecordedRequest& r) { return r.path == "/download/linux/files.json"; }));
    shot(shell, "guide-ready");
    close_dialog(shell, "开始使用");
}

// A second setup, started in the environment dialog with local recognition:
// the dialog closes and reopens while it runs, and its failure still shows.
void setup_outlives_its_dialog(Shell& shell) {
    check("the environment dialog opens", menu(shell, "设置", "环境设置") && box_shows(shell, "环境设置"));
    // Ticks local recognition, whose model download meets the delayed 404 from the fake maker.
    eval(shell, "main", "const c = window.__t.box().querySelector('[data-field=\"includeLocal\"]'); c.click(); return true;");
    // The setup is started only once detection is idle, that is, when the re-detect button is
    // enabled.
    bool idle = wait_true(shell, "main", "window.__t.button('重新检测') && !window.__t.button('重新检测').disabled");
    check("a setup with local recognition starts",
          idle && click(shell, "🚀 一键下载配置") && box_shows(shell, "正在测速选择最快镜像…", 5));
    shot(shell, "env-setup");
    // The setup keeps running after its dialog closes; on reopening, the dialog must show its
    // current step.
    close_dialog(shell, "完成");
    check("reopened, the dialog shows the running setup",
          menu(shell, "设置", "环境设置") && box_shows(shell, "正在测速选择最快镜像…", 5) && box_shows(shell, "正在配置…", 1));
    close_dialog(shell, "完成");
    check("its failure is still reported after the dialog closed",
          wait_true(shell, "main", "window.__t.notices().some((n) => n.startsWith('配置失败：'))", 30));
}

void keys_and_chat_test(Shell& shell, const Fixture& fx) {
    check("the key dialog opens", menu(shell, "设置", "API Key / 令牌") && box_shows(shell, "API Key / 令牌"));
    for (const auto& [provider, key] : {std::pair{"deepseek", "sk-e2e-1"}, std::pair{"minimax", "mm-e2e-2"}}) {
        // Script for one provider's row, used as the root of both fill and click so that only that
        // row's input and save button are used.
        std::string row = "window.__t.box().querySelector('[data-provider=\"" + std::string(provider) + "\"]')";
        eval(shell, "main", "return window.__t.fill('input', " + js_string(key) + ", " + row + ");");
        eval(shell, "main", "return window.__t.click('保存', " + row + ");");
        check(std::string("saving the ") + provider + " key shows 已配置",
              wait_true(shell, "main", row + ".querySelector('[data-status]').textContent.trim() === '已配置'"));
    }
    struct stat st {};
    bool stat_ok = ::stat((fx.data / "secrets.json").c_str(), &st) == 0;
    // On failure the mode is printed in decimal: 0644 becomes "420".
    check("secrets.json is readable by the user only", stat_ok && (st.st_mode & 0777) == 0600,
          stat_ok ? std::to_string(st.st_mode & 0777) : "missing");
    shot(shell, "api-keys");
    close_dialog(shell, "完成");

    check("the chat-model dialog opens", menu(shell, "设置", "语义模型") && box_shows(shell, "语义模型"));
    // The result must end in a round trip like "往返 0.3s": one or more digits, a point, one digit.
    check("the connection test shows its round trip",
          click(shell, "连通测试") && box_shows(shell, "（deepseek-chat）连通正常，往返 ") &&
              wait_true(shell, "main", "/往返 \\d+\\.\\ds$/.test(window.__t.box().querySelector('.test-result').textContent)"));
    // The key saved for the first provider above must be the one sent; prepare clears the key
    // variables so no other key can be used.
    check("the test reached the fake chat server with the stored key",
          !fakes->chat.requests().empty() &&
              fakes->chat.requests().back().header("Authorization") == std::optional<std::string>("Bearer sk-e2e-1"));
    shot(shell, "semantic");
    close_dialog(shell, "关闭");
}

void voices_and_clone(Shell& shell, const Fixture& fx) {
    check("the voice dialog opens", menu(shell, "设置", "TTS设置") && box_shows(shell, "处理引擎（✓ = 使用中）"));
    // The minimax source is clicked last, so the clone form that follows belongs to it.
    for (const char* source : {"aliyun", "volcano", "edge_tts", "custom_api", "recording", "minimax"}) {
        eval(shell, "main", std::string("window.__t.box().querySelector('[data-source=\"") + source + "\"]').click(); return true;");
        iterate_until([] { return false; }, std::chrono::milliseconds(300));
        shot(shell, std::string("voice-") + source);
    }
    // A name with outer spaces and markup: the notice expects it trimmed, and the row must show
    // the markup as text.
    eval(shell, "main", "return window.__t.fill('[data-field=\"clone_name\"]', ' 讲师 <b>声音</b> ');");
    check("the clone asks for its sample", click(shell, "＋ 上传样本克隆") && answer_file_chooser(sample.string()));
    check("the clone is reported", notice_shown(shell, "克隆成功，已永久保存并选为当前音色：讲师 <b>声音</b>"));
    std::string id;
    // Finds the id of the custom voice with that name and holds when the current MiniMax voice is
    // that id; the id is kept for the row selectors below.
    auto clone_saved = [&] {
        json voices = config_at(fx, "/voices"_json_pointer);
        for (const auto& v : voices["custom_voices"])
            if (v.is_object() && v["name"] == json("讲师 <b>声音</b>")) id = v["id"].is_string() ? v["id"].get<std::string>() : "";
        return !id.empty() && voices["minimax_current"] == json(id);
    };
    // The configuration may be written after the notice, so it is polled before the check reads it
    // again.
    iterate_until(clone_saved, std::chrono::seconds(5));
    check("the clone is a custom voice and the current MiniMax voice", clone_saved(), config_at(fx, "/voices"_json_pointer).dump());
    check("the clone's row is current, its HTML name shown as text",
          wait_true(shell, "main", "window.__t.box().querySelector('[data-voice=\"" + id + "\"] .tag.cur') !== null") &&
              eval(shell, "main", "return window.__t.box().querySelector('[data-voice=\"" + id + "\"] .vname').textContent;") ==
                  js_string("讲师 <b>声音</b>") &&
              eval(shell, "main", "return window.__t.box().querySelectorAll('.vname b').length;") == "0");
    // Moving the speed slider to 1.3 triggers a save. The clone must still be the only custom
    // voice and still the current one after it.
    eval(shell, "main",
         "const s = window.__t.box().querySelector('[data-param=\"minimax.speed\"]'); s.value = '1.3';"
         "s.dispatchEvent(new Event('input', {bubbles: true})); return true;");
    iterate_until([&] { return config_at(fx, "/minimax/speed"_json_pointer) == json(1.3); }, std::chrono::seconds(5));
    json voices = config_at(fx, "/voices"_json_pointer);
    check("the clone survives the next save",
          config_at(fx, "/minimax/speed"_json_pointer) == json(1.3) && voices["custom_voices"].size() == 1 &&
              voices["minimax_current"] == json(id),
          voices.dump());
    shot(shell, "voice-cloned");
    close_dialog(shell, "关闭");
}

void pinned_ffmpeg(Shell& shell, const Fixture& fx) {
    // Relies on guide_and_setup having placed ffmpeg under the data folder.
    check("the environment dialog shows the downloaded ffmpeg",
          menu(shell, "设置", "环境设置") && box_shows(shell, (fx.data / "bin/ffmpeg").string()));
    eval(shell, "main", "window.__t.box().querySelector('[data-row=\"ffmpeg\"] [data-action=\"choose\"]').click(); return true;");
    check("ffmpeg is pinned in the dialog",
          answer_file_chooser("/usr/bin/ffmpeg") && notice_shown(shell, "已设置并重新检测") &&
              box_shows(shell, "/usr/bin/ffmpeg") && config_at(fx, "/tools/ffmpeg"_json_pointer) == json("/usr/bin/ffmpeg"));
    shot(shell, "env-pinned");
    close_dialog(shell, "完成");

    // The page shows the video's dimensions once it has loaded.
    check("a video opens", menu(shell, "文件", "打开文件") && answer_file_chooser(video.string()) &&
                               wait_true(shell, "main", "document.body.textContent.includes('320×240')"));
    // Holds when the recent-files list in the file mentions the video.
    auto remembered = [&] { return config_at(fx, "/recent_files"_json_pointer).dump().find("讲课.mp4") != std::string::npos; };
    iterate_until(remembered, std::chrono::seconds(5));
    check("the opened video is remembered", remembered());
    check("the pin is still in app-config.json after opening a video",
          config_at(fx, "/tools/ffmpeg"_json_pointer) == json("/usr/bin/ffmpeg"), config_file(fx)["tools"].dump());

    // The subtitle style is a further configuration write; both the pin and the recent video must
    // survive it.
    check("the subtitle style saves", menu(shell, "设置", "字幕设置") && box_shows(shell, "字幕样式") && click(shell, "保存") &&
                                           notice_shown(shell, "字幕样式已保存"));
    check("a later save keeps the pin and the recent video",
          config_at(fx, "/tools/ffmpeg"_json_pointer) == json("/usr/bin/ffmpeg") && remembered(), config_file(fx).dump());
}

void update_and_other_dialogs(Shell& shell) {
    check("the update dialog shows the notes as text",
          menu(shell, "帮助", "检查更新") && box_shows(shell, "🎉 发现新版本 v0.2.0") && box_shows(shell, kEvilNotes) &&
              eval(shell, "main", "return document.querySelectorAll('[data-dialog=\"update\"] img, [data-dialog=\"update\"] b').length;") == "0" &&
              eval(shell, "main", "return window.__pwned === undefined;") == "true");
    shot(shell, "update");
    close_dialog(shell, "稍后");
    // Each entry gives the menu entry, the heading expected, and the screenshot name; only the
    // Whisper dialog must warn that local recognition is not there.
    for (const auto& [entry, heading, name] :
         {std::tuple{"字幕设置", "字幕样式", "substyle"}, std::tuple{"降噪设置", "降噪设置", "denoise"},
          std::tuple{"识别设置", "识别设置", "recognize"}, std::tuple{"Whisper 设置", "语言 / 模型设置", "whisper"}}) {
        check(std::string("the dialog ") + heading + " opens", menu(shell, "设置", entry) && box_shows(shell, heading));
        if (std::string(name) == "whisper")
            check("without the local engine the model dialog warns",
                  wait_true(shell, "main", "document.querySelector('[data-warning=\"local\"]')", 10) &&
                      box_shows(shell, "本地识别引擎/模型尚未下载"));
        shot(shell, name);
        close_dialog(shell, "关闭");
    }
}

void checks(Shell& shell, const Fixture& fx) {
    // Helper calls need the page's menubar, and the helpers are injected only after it is up.
    bool up = wait_true(shell, "main", "window.__zntk_event && document.querySelector('.menubar')");
    check("the main window is up", up);
    if (!up) return;
    eval(shell, "main", kHelpers);
    // Screenshots are taken at 1400×900, with 800 ms for the layout to settle.
    if (std::getenv("ZNTK_SHOTS")) {
        gtk_window_resize(GTK_WINDOW(shell.window("main")), 1400, 900);
        iterate_until([] { return false; }, std::chrono::milliseconds(800));
    }
    // Order matters: the guide downloads the ffmpeg that pinned_ffmpeg expects, keys_and_chat_test
    // saves the keys that the chat test and the clone use, and the setup that fails runs last.
    guide_and_setup(shell, fx);
    keys_and_chat_test(shell, fx);
    voices_and_clone(shell, fx);
    pinned_ffmpeg(shell, fx);
    update_and_other_dialogs(shell);
    setup_outlives_its_dialog(shell);
}

void prepare(Fixture& fx) {
    video = fx.videos / "讲课.mp4";
    make_video(video, 2.0);
    sample = fx.root / "样本.mp3";
    // The explicit length keeps the zero byte and the bytes after it, 17 in all.
    zn::test::write_file(sample, std::string("ID3\x03\x00sample-bytes", 17));
    // Never freed, so the fake servers stay up for the whole program.
    fakes = new Fakes();
    // The maker's server also stands in for both model sources and for the voice list.
    setenv("ZNTK_ENDPOINT_MAKER", fakes->maker.http.base_url().c_str(), 1);
    setenv("ZNTK_ENDPOINT_HF", fakes->maker.http.base_url().c_str(), 1);
    setenv("ZNTK_ENDPOINT_HF_MIRROR", fakes->maker.http.base_url().c_str(), 1);
    setenv("ZNTK_ENDPOINT_DEEPSEEK", fakes->chat.base_url().c_str(), 1);
    setenv("ZNTK_ENDPOINT_MINIMAX", fakes->minimax.base_url().c_str(), 1);
    setenv("ZNTK_ENDPOINT_EDGE", fakes->maker.http.base_url().c_str(), 1);
    // No noise question when the video opens.
    zn::test::write_file(fx.data / "app-config.json", R"({"version": 1, "denoise": {"asr_enabled": true, "output_mode": "off"}})");
    // A machine without ffmpeg: nothing on the search path, no well-known folders.
    fs::create_directories(fx.root / "empty-path");
    // An empty search path and no tool folders: ffmpeg cannot be found until the setup downloads
    // it.
    setenv("PATH", (fx.root / "empty-path").c_str(), 1);
    setenv("ZNTK_TOOL_DIRS", "", 1);
    // Key variables are removed so that only keys saved through the dialog exist.
    for (const char* v : {"DEEPSEEK_API_KEY", "MINIMAX_API_KEY", "ZNTK_PYTHON"}) unsetenv(v);
}

}  // namespace

int main(int argc, char** argv) { return run_program(argc, argv, checks, prepare); }
