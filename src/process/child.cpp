/*
 * Starts child programs from an argument vector. spawn resolves the program through PATH and
 * prepares argv, the environment and the pipes before fork. A close-on-exec status pipe reports a
 * failed chdir or execve and stays silent when exec succeeds. Resident children are forked on one
 * detached thread that lives for the whole program, since the parent-death signal follows the
 * forking thread. wait_child, try_wait_child, read_all and run_capture collect what a started
 * child leaves.
 */
#include "process/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

extern char** environ;

namespace zn::process {

namespace {

// Resetting to -1 makes a second call do nothing, which cleanup relies on.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Close-on-exec keeps every pipe end out of the exec'd program except the ones dup2 puts on 0 to
// 2, because dup2's copy has the flag cleared.
bool make_pipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

// A status that shows neither an exit nor a signal leaves no code and signal 0, so success() is
// false.
ExitStatus decode(int status) {
    ExitStatus s;
    if (WIFEXITED(status)) s.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) s.signal = WTERMSIG(status);
    return s;
}

// The one thread that forks resident children. It is started on first use
// and never ends, so the parent-death signal of its children fires only when
// the whole program ends.
class ResidentSpawner {
public:
    static ResidentSpawner& instance() {
        static auto* spawner = new ResidentSpawner();  // never destroyed: its thread runs until exit
        return *spawner;
    }

    // The caller blocks on the future until the spawner thread has run the task. An exception
    // thrown by the task reaches the caller through get().
    Result<Child> run(std::function<Result<Child>()> fork_child) {
        std::packaged_task<Result<Child>()> task(std::move(fork_child));
        auto done = task.get_future();
        {
            std::lock_guard lock(mu_);
            queue_.push_back(std::move(task));
        }
        cv_.notify_one();
        return done.get();
    }

private:
    ResidentSpawner() {
        std::thread([this] {
            for (;;) {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [this] { return !queue_.empty(); });
                auto task = std::move(queue_.front());
                queue_.pop_front();
                // Unlocked before the fork so other callers can queue meanwhile.
                lock.unlock();
                task();
            }
        }).detach();
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::packaged_task<Result<Child>()>> queue_;
};

Result<Child> spawn_here(const std::vector<std::string>& argv, const SpawnOptions& opts);

}  // namespace

std::optional<std::string> find_in_path(const std::string& program) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    // Used only when PATH is unset.
    std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t pos = 0;
    // The `<=` lets the empty entry after a trailing ':' be tried: "/bin:" tries "/bin" and then
    // ".".
    while (pos <= p.size()) {
        std::size_t end = p.find(':', pos);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(pos, end - pos);
        if (dir.empty()) dir = ".";
        std::string cand = dir + "/" + program;
        struct stat st{};
        // Only a regular file with execute permission counts.
        if (::stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(cand.c_str(), X_OK) == 0)
            return cand;
        pos = end + 1;
    }
    return std::nullopt;
}

Result<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& opts) {
    // Capturing argv and opts by reference holds because run waits until the task has finished.
    if (opts.resident) return ResidentSpawner::instance().run([&] { return spawn_here(argv, opts); });
    return spawn_here(argv, opts);
}

namespace {

Result<Child> spawn_here(const std::vector<std::string>& argv, const SpawnOptions& opts) {
    if (argv.empty()) return fail(AppError::Io(std::string("empty argument list")));
    auto exe = find_in_path(argv[0]);
    if (!exe) return fail(AppError::Io(std::make_error_code(std::errc::no_such_file_or_directory)));

    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are made.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        auto name = entry.substr(0, entry.find('='));
        bool overridden = false;
        // A name given in opts.env drops the inherited entry. With {"LANG=C"}, the inherited LANG
        // is left out and LANG=C is appended at the end.
        for (const auto& o : opts.env)
            if (std::string_view(o).substr(0, o.find('=')) == name) overridden = true;
        if (!overridden) env_store.emplace_back(entry);
    }
    for (const auto& o : opts.env) env_store.push_back(o);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, status_pipe[2] = {-1, -1};
    auto cleanup = [&] {
        for (int* p : {in, out, err, status_pipe}) { close_fd(p[0]); close_fd(p[1]); }
    };
    // The status pipe is made in every case; the other pipes only when asked for.
    if ((opts.pipe_stdin && !make_pipe(in)) || (opts.pipe_stdout && !make_pipe(out)) ||
        (opts.pipe_stderr && !make_pipe(err)) || !make_pipe(status_pipe)) {
        auto ec = std::error_code(errno, std::generic_category());
        cleanup();
        return fail(AppError::Io(ec));
    }
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // Taken before fork for the check in the child. A child whose parent died before prctl took
    // effect has been re-parented, and it exits with 127.
    pid_t parent = ::getpid();
    const char* cwd = opts.cwd ? opts.cwd->c_str() : nullptr;

    pid_t pid = ::fork();
    if (pid < 0) {
        auto ec = std::error_code(errno, std::generic_category());
        cleanup();
        if (devnull >= 0) ::close(devnull);
        return fail(AppError::Io(ec));
    }
    // In the child, SIGKILL is set for parent death and SIGPIPE is put back to default, since an
    // ignored disposition would survive execve. Stdio is then redirected, and any chdir or execve
    // errno is written to the status pipe before the child exits with 127.
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(opts.pipe_stdin ? in[0] : devnull, 0);
        ::dup2(opts.pipe_stdout ? out[1] : devnull, 1);
        if (opts.pipe_stderr) ::dup2(err[1], 2);
        else if (!opts.inherit_stderr) ::dup2(devnull, 2);
        int e = 0;
        if (cwd && ::chdir(cwd) != 0) e = errno;
        if (e == 0) {
            ::execve(exe->c_str(), args.data(), envp.data());
            e = errno;
        }
        ssize_t ignored = ::write(status_pipe[1], &e, sizeof e);
        (void)ignored;
        ::_exit(127);
    }
    if (devnull >= 0) ::close(devnull);
    // The parent's write end must be closed, or the read below would never see end of file after a
    // successful exec.
    close_fd(status_pipe[1]);
    close_fd(in[0]);
    close_fd(out[1]);
    close_fd(err[1]);
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(status_pipe[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    close_fd(status_pipe[0]);
    // A whole int means the child failed before exec. The child is then reaped and the parent's
    // pipe ends are closed.
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        wait_child(pid);
        close_fd(in[1]);
        close_fd(out[0]);
        close_fd(err[0]);
        return fail(AppError::Io(std::error_code(child_errno, std::generic_category())));
    }
    return Child{pid, in[1], out[0], err[0]};
}

}  // namespace

ExitStatus wait_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A waitpid error other than EINTR answers an empty status.
        if (errno != EINTR) return {};
    }
    return decode(status);
}

std::optional<ExitStatus> try_wait_child(pid_t pid) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return decode(status);
    // A child still running (0) or an EINTR answers none; another error answers an empty status.
    if (r < 0 && errno != EINTR) return ExitStatus{};
    return std::nullopt;
}

std::string read_all(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    return out;
}

Result<Captured> run_capture(const std::vector<std::string>& argv, const SpawnOptions& opts) {
    SpawnOptions o = opts;
    o.pipe_stdin = false;
    o.pipe_stdout = true;
    o.pipe_stderr = true;
    Child c = ZN_TRY(spawn(argv, o));
    Captured cap;
    // Both pipes are polled together so that a child blocked on a full stderr pipe cannot stall
    // the reading of stdout.
    pollfd fds[2] = {{c.out_fd, POLLIN, 0}, {c.err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&cap.out, &cap.err};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // After a poll error, whatever is still open is closed here before the child is reaped.
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    cap.status = wait_child(c.pid);
    return cap;
}

// Sets the disposition for the whole process. Spawned children put SIGPIPE back to default.
void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace zn::process
