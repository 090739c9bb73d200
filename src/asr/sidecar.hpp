#pragma once
// The resident recognition engine: one child process, started on the first
// request and kept for the life of the program, spoken to with one JSON
// object per line. All requests of the process go through one lock.
#include <sys/types.h>

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace zn::asr {

inline constexpr std::string_view ASR_LOG_TARGET = "zentrik_lib::asr";

// Reads lines from a pipe through an 8 KiB buffer.
class LineReader {
public:
    explicit LineReader(int fd = -1) : fd_(fd) {}
    // Up to and including the next line feed, or what came before end of file.
    // Errors: "sidecar EOF" when nothing at all was read, else the system's text.
    std::expected<std::string, std::string> read_line();

private:
    int fd_;
    std::array<char, 8192> buf_{};
    std::size_t pos_ = 0, len_ = 0;
};

// A started engine. Dropping it (destructor) closes both pipes and has a
// background thread reap the process, killing it if it has not left after
// the retire grace period.
class SidecarProcess {
public:
    SidecarProcess(pid_t pid, int in_fd, int out_fd) : pid_(pid), in_fd_(in_fd), reader_(out_fd), out_fd_(out_fd) {}
    SidecarProcess(const SidecarProcess&) = delete;
    SidecarProcess& operator=(const SidecarProcess&) = delete;
    ~SidecarProcess();

    pid_t pid() const { return pid_; }
    // One exchange: writes the line, reads the reply line. Error: the failure's text.
    std::expected<std::string, std::string> exchange(const std::string& line);
    // For quitting: kill, close the input, wait for the end.
    void kill_and_wait();

private:
    pid_t pid_;
    int in_fd_;
    LineReader reader_;
    int out_fd_;
};

// The process-wide engine slot (SIDECAR): empty until the first request,
// emptied again after a communication failure or at quit.
struct SidecarSlot {
    std::mutex mutex;
    std::optional<SidecarProcess> engine;
};
SidecarSlot& sidecar_slot();

// How long a dropped engine may take to leave after its input closed before it is killed.
void set_sidecar_retire_grace(std::chrono::milliseconds grace);

// Sends one request (a free-form JSON object) and answers the reply line as
// read, line feed included. Starts the engine when the slot is empty; after a
// communication failure, warns once, starts a new engine and tries once more.
Result<std::string> sidecar_request(const nlohmann::json& request);

// The request bodies of the two request kinds.
Result<std::string> sidecar_transcribe(const std::string& wav_path, const std::string& model);
Status sidecar_load_model(const std::string& model);

// Takes the engine out of the slot (waiting for a request in progress),
// kills it, closes its input and waits for it. For quitting.
void stop_sidecar();

}  // namespace zn::asr
