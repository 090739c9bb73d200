#pragma once
// The local media server: the web view plays local video and audio (and
// fetches preview segments) over HTTP from 127.0.0.1, because its media player
// takes no custom URL scheme. A random port, a random secret in every URL,
// byte ranges, files streamed from disk, and only the files the media policy
// allows; anything else is refused.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/error.hpp"
#include "shell/media_policy.hpp"

namespace zn::shell {

struct MediaServerOptions {
    // The page origin that may read answers from script (CORS).
    std::string allowed_origin;
    // The data folder; only its "audio_previews" is served.
    std::filesystem::path data_dir;
    // Folders allowed from the start (the temporary folder).
    std::vector<std::filesystem::path> folders;
};

class MediaServer {
public:
    // Listens on 127.0.0.1 on a free port and serves until destroyed.
    static Result<std::unique_ptr<MediaServer>> start(MediaServerOptions options);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    // "http://127.0.0.1:<port>".
    std::string origin() const;
    // The origin and the secret; a file's URL is this followed by its percent-encoded absolute path.
    std::string base_url() const;
    std::string url_for(const std::filesystem::path& file) const;

    // Lets the interface read the files below `folder` from now on.
    void allow_folder(const std::filesystem::path& folder);

private:
    MediaServer(int listen_fd, int port, MediaServerOptions options);
    void accept_loop();
    void serve(int fd);
    bool answer(int fd, const struct MediaRequest& req);
    bool allowed(const std::filesystem::path& file) const;

    int listen_fd_;
    int port_;
    std::string secret_;
    std::string allowed_origin_;
    mutable std::mutex policy_mu_;
    MediaPolicy policy_;

    // The open connections; shared with their threads, which may still be
    // unlocking it when the server is already gone.
    struct Connections {
        std::mutex mu;
        std::condition_variable cv;
        std::set<int> fds;
    };
    std::atomic<bool> stopping_{false};
    std::shared_ptr<Connections> connections_ = std::make_shared<Connections>();
    std::thread acceptor_;
};

}  // namespace zn::shell
