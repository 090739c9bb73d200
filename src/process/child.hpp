#pragma once
// The one way the program starts other programs: an argument vector, never a
// shell. Children end with the program (parent-death signal).
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace zn::process {

struct SpawnOptions {
    bool pipe_stdin = false;   // otherwise /dev/null
    bool pipe_stdout = true;   // otherwise /dev/null
    bool pipe_stderr = true;   // otherwise /dev/null (or the parent's, see below)
    // With pipe_stderr off: share the parent's stderr instead of /dev/null
    // (a resident helper whose log lines belong in ours).
    bool inherit_stderr = false;
    std::optional<std::string> cwd;
    // Extra environment entries ("NAME=value") laid over the inherited environment.
    std::vector<std::string> env;
    // A child that must outlive the calling thread (a resident helper started
    // from a job's thread). The parent-death signal follows the thread that
    // forks, so such a child is forked by one thread that lives as long as
    // the program; it still ends with the program.
    bool resident = false;
};

// A started child. The fds are owned by the caller (-1 when not piped).
struct Child {
    pid_t pid = -1;
    int in_fd = -1;
    int out_fd = -1;
    int err_fd = -1;
};

struct ExitStatus {
    std::optional<int> code;  // set when the child exited
    int signal = 0;           // set when a signal ended it
    bool success() const { return code && *code == 0; }
};

// Resolves a program name without a slash through PATH; with a slash it is used as given.
std::optional<std::string> find_in_path(const std::string& program);

// Starts argv[0] with the given arguments. The error text is the system's reason
// (for example "No such file or directory").
Result<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& opts = {});

// Waits for the child to end (retrying on EINTR).
ExitStatus wait_child(pid_t pid);
// Non-blocking: the status when the child has ended.
std::optional<ExitStatus> try_wait_child(pid_t pid);

struct Captured {
    ExitStatus status;
    std::string out;
    std::string err;
};

// Runs to the end with stdin from /dev/null, draining stdout and stderr together.
Result<Captured> run_capture(const std::vector<std::string>& argv, const SpawnOptions& opts = {});

// Reads everything from one fd until end of file (used for a child's single pipe).
std::string read_all(int fd);

// Ignores SIGPIPE for the whole process so writing to a dead child gives EPIPE.
void ignore_sigpipe();

}  // namespace zn::process
