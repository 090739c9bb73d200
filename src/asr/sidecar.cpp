/*
 * Keeps one recognition engine child process in a process-wide slot and exchanges
 * newline-terminated JSON lines with it over pipes. sidecar_request holds the slot's mutex for a
 * whole exchange and starts the engine when the slot is empty. On any write, read or UTF-8 failure
 * it drops the engine and retries once with a fresh one. Dropping an engine closes its pipes and
 * hands the process to a detached thread that waits out the grace period before killing it;
 * stop_sidecar instead kills and waits at once.
 */
#include "asr/sidecar.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "asr/engine_search.hpp"
#include "asr/whisper_script.hpp"
#include "config_store/folders.hpp"
#include "json/json_write.hpp"
#include "logging/log.hpp"
#include "process/child.hpp"
#include "core/stray_exception.hpp"
#include "text/utf8.hpp"

namespace zn::asr {

namespace fs = std::filesystem;

namespace {

// Read only when an engine is retired, so a change affects engines dropped afterwards; atomic
// because it may be set from any thread.
std::atomic<long long> g_retire_grace_ms{2000};

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// A string counts as valid exactly when converting it to valid UTF-8 leaves it unchanged.
bool valid_utf8(std::string_view s) { return text::to_valid_utf8(s) == s; }

// Closing the input tells a healthy engine to leave; one that does not is
// killed after the grace period. Reaping happens off the request's thread.
void retire_in_background(pid_t pid) {
    auto grace = std::chrono::milliseconds(g_retire_grace_ms.load());
    std::thread([pid, grace] {
        auto stray = catch_stray([&] {
            auto deadline = std::chrono::steady_clock::now() + grace;
            // Polls every 10 ms, so a clean exit is noticed within about 10 ms.
            while (std::chrono::steady_clock::now() < deadline) {
                if (process::try_wait_child(pid)) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::kill(pid, SIGKILL);
            process::wait_child(pid);
        });
        if (stray) logging::warn(ASR_LOG_TARGET, "sidecar 回收失败", {{"error", stray_text(stray)}});
    }).detach();
}

// Writes the engine script into the data folder, replacing an older copy.
Result<fs::path> write_script() {
    fs::path dir = ZN_TRY(data_dir());
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(AppError::Io(ec));
    fs::path path = dir / WHISPER_SCRIPT_NAME;
    // O_TRUNC overwrites an older script in place; O_CLOEXEC keeps the descriptor out of child
    // processes started meanwhile.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(AppError::Io(std::error_code(errno, std::generic_category())));
    auto script = whisper_sidecar_script();
    std::size_t done = 0;
    while (done < script.size()) {
        ssize_t n = ::write(fd, script.data() + done, script.size() - done);
        // After a short write the loop continues from done; EINTR retries the same write.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return fail(AppError::Io(std::error_code(e, std::generic_category())));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fail(AppError::Io(std::error_code(errno, std::generic_category())));
    return path;
}

constexpr std::string_view kMissingEngine =
    "未找到本地语音识别引擎（faster-whisper）。请到「菜单 → 设置 → 环境设置」勾选下载本地识别，"
    "或到「识别设置」改用云端识别（阿里云 / 火山，无需下载）";

Status start_engine(std::optional<SidecarProcess>& slot) {
    WhisperEngine engine = locate_whisper_engine();
    std::vector<std::string> argv;
    switch (engine.kind) {
        case WhisperEngine::Kind::Missing: return fail(AppError::Asr(std::string(kMissingEngine)));
        // For the Python kind the script is rewritten on every start, and a failure to write it
        // ends the start with that error.
        case WhisperEngine::Kind::Python: argv = {engine.path, ZN_TRY(write_script()).string()}; break;
        case WhisperEngine::Kind::Frozen: argv = {engine.path}; break;
    }
    // Only stdin and stdout are piped; the engine's standard error goes straight to ours.
    process::SpawnOptions opts{.pipe_stdin = true, .pipe_stdout = true, .pipe_stderr = false,
                               .inherit_stderr = true, .env = {"KMP_DUPLICATE_LIB_OK=TRUE"},
                               .resident = true};
    auto child = process::spawn(argv, opts);
    if (!child) return fail(AppError::Asr("启动 whisper sidecar 失败: " + child.error().text()));
    if (child->in_fd < 0) return fail(AppError::Asr("sidecar stdin 不可用"));
    if (child->out_fd < 0) return fail(AppError::Asr("sidecar stdout 不可用"));
    // From here the SidecarProcess owns the pid and both descriptors.
    slot.emplace(child->pid, child->in_fd, child->out_fd);
    logging::info(ASR_LOG_TARGET, "faster-whisper 常驻 sidecar 已启动");
    return {};
}

}  // namespace

std::expected<std::string, std::string> LineReader::read_line() {
    std::string line;
    for (;;) {
        // Refills only when the buffer is used up, so bytes after one line feed stay buffered for
        // the next call.
        if (pos_ == len_) {
            ssize_t n = ::read(fd_, buf_.data(), buf_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(errno_text(errno));
            if (n == 0) {
                // A last line without a line feed is still returned; only end of file with nothing
                // read is an error.
                if (line.empty()) return std::unexpected(std::string("sidecar EOF"));
                return line;
            }
            pos_ = 0;
            len_ = static_cast<std::size_t>(n);
        }
        const char* start = buf_.data() + pos_;
        const void* lf = std::memchr(start, '\n', len_ - pos_);
        // Example: a buffer holding "ab\ncd" yields "ab\n" and leaves "cd" for the next call, with
        // pos_ at 3.
        std::size_t take = lf ? static_cast<const char*>(lf) - start + 1 : len_ - pos_;
        line.append(start, take);
        pos_ += take;
        if (lf) return line;
    }
}

SidecarProcess::~SidecarProcess() {
    if (pid_ < 0) return;
    if (in_fd_ >= 0) ::close(in_fd_);
    if (out_fd_ >= 0) ::close(out_fd_);
    retire_in_background(pid_);
}

std::expected<std::string, std::string> SidecarProcess::exchange(const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(in_fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno_text(errno));  // EPIPE once the engine has gone
        done += static_cast<std::size_t>(n);
    }
    auto reply = reader_.read_line();
    if (!reply) return reply;
    // Invalid UTF-8 counts as a communication failure, so sidecar_request restarts the engine and
    // retries.
    if (!valid_utf8(*reply)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return reply;
}

void SidecarProcess::kill_and_wait() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    if (in_fd_ >= 0) ::close(in_fd_);
    if (out_fd_ >= 0) ::close(out_fd_);
    in_fd_ = out_fd_ = -1;
    process::wait_child(pid_);
    // With pid_ at -1 the destructor returns at once, so no retire thread is started for a process
    // already reaped.
    pid_ = -1;
}

SidecarSlot& sidecar_slot() {
    // Never destroyed: an engine still running at exit ends with us (parent-death signal).
    static auto* slot = new SidecarSlot();
    return *slot;
}

void set_sidecar_retire_grace(std::chrono::milliseconds grace) { g_retire_grace_ms = grace.count(); }

Result<std::string> sidecar_request(const nlohmann::json& request) {
    std::string line;
    try {
        // Serializing may throw; that becomes an Asr error before the lock is taken.
        line = json::dump(request);
    } catch (const std::exception& e) {
        return fail(AppError::Asr(std::string("序列化请求失败: ") + e.what()));
    }
    line.push_back('\n');

    auto& slot = sidecar_slot();
    std::lock_guard lock(slot.mutex);
    // At most two attempts: the first may meet an engine that has already died, and the second
    // always runs on a freshly started one.
    for (int attempt = 1;; ++attempt) {
        // A failed start returns its own error at once, without a retry.
        if (!slot.engine) ZN_CHECK(start_engine(slot.engine));
        auto reply = slot.engine->exchange(line);
        if (reply) return std::move(*reply);
        // Resetting runs the destructor, which closes the pipes and retires the old process in the
        // background.
        slot.engine.reset();
        if (attempt == 2) return fail(AppError::Asr("sidecar 通信失败: " + reply.error()));
        logging::warn(ASR_LOG_TARGET, "sidecar 通信失败（" + reply.error() + "），重启重试");
    }
}

Result<std::string> sidecar_transcribe(const std::string& wav_path, const std::string& model) {
    nlohmann::json req = {{"audio", wav_path}, {"language", "zh"}, {"model", model}};
    return sidecar_request(req);
}

Status sidecar_load_model(const std::string& model) {
    nlohmann::json req = {{"cmd", "load"}, {"model", model}};
    // The reply's content is not inspected; any reply line counts as a successful load.
    ZN_TRY(sidecar_request(req));
    return {};
}

void stop_sidecar() {
    auto& slot = sidecar_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.engine) return;
    slot.engine->kill_and_wait();
    slot.engine.reset();
}

}  // namespace zn::asr
