/*
 * Downloads one file with resume and checking. download_item tries each URL in turn, and attempt
 * streams the body into "<dest>.part", continuing it with a Range request when bytes are already
 * there. verify compares the size and SHA-256 against the feed entry, and only then is the part
 * file renamed onto the destination. The outcome of attempt decides whether to retry from zero,
 * try the next URL or give up.
 */
#include "setup/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "fs/state_file.hpp"
#include "text/digest.hpp"
#include "text/utf8.hpp"

namespace zn::setup {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

std::uint64_t part_size(const fs::path& part) {
    struct stat st{};
    // A missing or unreadable part file counts as empty, so the download starts from byte 0.
    if (::stat(part.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

void remove_part(const fs::path& part) {
    std::error_code ec;
    fs::remove(part, ec);
}

// The first byte of "bytes <first>-<last>/<size>"; none when it is not in that form.
std::optional<std::uint64_t> content_range_first(const std::optional<std::string>& value) {
    if (!value || !value->starts_with("bytes ")) return std::nullopt;
    std::string_view s = std::string_view(*value).substr(6);
    std::uint64_t first = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), first);
    if (ec != std::errc() || end == s.data() || end == s.data() + s.size() || *end != '-') return std::nullopt;
    return first;
}

// The part file, opened for appending or from the beginning.
class PartFile {
public:
    ~PartFile() { close(); }
    std::optional<std::string> open(const fs::path& p, bool append) {
        // Append continues a resumed part; truncate discards the old bytes when the answer starts
        // at 0.
        fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
        if (fd_ < 0) return std::generic_category().message(errno);
        return std::nullopt;
    }
    std::optional<std::string> write(std::string_view data) {
        if (auto written = zn::fs::write_all(fd_, data); !written) return written.error().text();
        return std::nullopt;
    }
    // Flushed to disk first (a failure to flush is ignored): a part file that
    // becomes the destination must not turn out short after a power loss.
    void close() {
        if (fd_ < 0) return;
        ::fdatasync(fd_);
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Attempt {
    enum Outcome {
        Complete,  // the part file holds as many bytes as the feed says
        Failed,    // try the next URL; the part file stays
        Restart,   // the answer does not continue the part file: it was deleted, ask again from 0
        Corrupt,   // the file cannot be the one in the feed: the part file was deleted
    } outcome;
    std::string error;
};

Attempt attempt(const std::string& url, const fs::path& part, const FeedEntry& expected,
                const TransferSettings& settings, const DownloadProgress& progress) {
    std::uint64_t existing = part_size(part);
    if (existing > expected.size) {  // can never become the file: start over
        remove_part(part);
        existing = 0;
    }
    net::HttpRequest req = get_request(url, settings);
    // With 1000 bytes on disk, the request asks for "bytes=1000-".
    if (existing > 0) req.headers.emplace_back("Range", fmt::format("bytes={}-", existing));

    PartFile file;
    std::uint64_t start = 0, downloaded = 0;
    // Set one second back so the first chunk reports progress at once.
    Clock::time_point started = Clock::now(), last_event = started - 1s;
    std::optional<std::string> error;
    bool restart = false, oversize = false;

    net::StreamHooks hooks = transfer_hooks(settings);
    hooks.on_head = [&](const net::HttpResponse& head) {
        if (!net::is_success(head.status)) return false;
        // A 200 answer to a Range request carries the whole file, so the part is reopened
        // truncated and counting restarts at 0.
        bool resume = head.status == 206 && existing > 0;
        // With 1000 bytes held, a 206 starting at 0 calls for a fresh request. Without a part, a
        // 206 that does not start at 0 is an error.
        if (head.status == 206 && content_range_first(head.header("Content-Range")) != (resume ? existing : 0)) {
            if (resume) restart = true;
            else error = fmt::format("{}，Content-Range 不从 0 开始", http_status_text(head));
            return false;
        }
        if (auto e = file.open(part, resume)) {
            error = *e;
            return false;
        }
        // start remembers the resumed bytes, so the speed counts only what this attempt fetched.
        start = downloaded = resume ? existing : 0;
        started = Clock::now();
        last_event = started - 1s;
        return true;
    };
    hooks.on_chunk = [&](std::string_view chunk) {
        // More bytes than the feed's size cannot be this file.
        if (downloaded + chunk.size() > expected.size) {
            oversize = true;
            return false;
        }
        if (auto e = file.write(chunk)) {
            error = *e;
            return false;
        }
        downloaded += chunk.size();
        auto now = Clock::now();
        if (now - last_event >= 300ms) {
            // Elapsed time is floored at 1 ms. For example, 2,000,000 new bytes after 0.5 s report
            // 4,000,000 bytes per second.
            double secs = std::max(std::chrono::duration<double>(now - started).count(), 0.001);
            progress(downloaded, text::saturating_u64(static_cast<double>(downloaded - start) / secs));
            last_event = now;
        }
        return true;
    };

    auto resp = net::http_stream(req, hooks);
    // Closing flushes the part before its size is checked or it is renamed.
    file.close();
    if (!resp) return {Attempt::Failed, resp.error().text()};
    if (resp->status == 416 && existing > 0) {
        // Nothing left to send: complete when the part file already holds the whole file.
        if (existing == expected.size) return {Attempt::Complete, {}};
        remove_part(part);
        return {Attempt::Failed, http_status_text(*resp)};
    }
    if (!net::is_success(resp->status)) return {Attempt::Failed, http_status_text(*resp)};
    // Restart and oversize are checked only after a success status, and before the generic error.
    if (restart) {
        remove_part(part);
        return {Attempt::Restart, {}};
    }
    if (oversize) {
        remove_part(part);
        return {Attempt::Corrupt, fmt::format("文件校验失败：大小超过 {} 字节，已删除下载的部分", expected.size)};
    }
    if (error) return {Attempt::Failed, *error};
    // A body that ended early keeps its bytes for the next URL to resume from.
    if (downloaded < expected.size)
        return {Attempt::Failed, fmt::format("下载不完整（{} / {} 字节）", downloaded, expected.size)};
    return {Attempt::Complete, {}};
}

std::optional<std::string> verify(const fs::path& part, const FeedEntry& expected) {
    if (part_size(part) != expected.size)
        return fmt::format("文件校验失败：大小 {} 字节，应为 {} 字节，已删除下载的部分", part_size(part), expected.size);
    auto digest = zn::text::file_digest_hex(part, zn::text::DigestKind::Sha256);
    if (!digest) return "文件校验失败：无法读取下载的文件，已删除下载的部分";
    if (*digest != expected.sha256) return "文件校验失败：SHA-256 不符，已删除下载的部分";
    return std::nullopt;
}

AppError item_failure(const DownloadItem& item, std::string_view error) {
    return AppError::Message(fmt::format("{} 下载失败：{}", item.name, error));
}

}  // namespace

// "a/b.bin" gives "a/b.bin.part".
fs::path part_path(const fs::path& dest) {
    fs::path p = dest;
    p += ".part";
    return p;
}

Status download_item(const DownloadItem& item, const FeedEntry& expected, const TransferSettings& settings,
                     const DownloadProgress& progress) {
    const fs::path part = part_path(item.dest);
    // Stays the answer when the item lists no URL.
    std::string last_error = "无可用源";
    for (const auto& url : item.urls) {
        Attempt a = attempt(url, part, expected, settings, progress);
        // The part was deleted, so the one retry on the same URL starts at 0. A second Restart
        // becomes a failure.
        if (a.outcome == Attempt::Restart) a = attempt(url, part, expected, settings, progress);
        if (a.outcome == Attempt::Restart) a = {Attempt::Failed, "HTTP 206 的 Content-Range 与已下载的部分不衔接"};
        // A corrupt file ends the item at once, without trying further URLs.
        if (a.outcome == Attempt::Corrupt) return fail(item_failure(item, a.error));
        if (a.outcome == Attempt::Failed) {
            last_error = a.error;
            continue;
        }
        // A verification failure deletes the part and ends the item rather than trying another
        // URL.
        if (auto mismatch = verify(part, expected)) {
            remove_part(part);
            return fail(item_failure(item, *mismatch));
        }
        std::error_code ec;
        fs::rename(part, item.dest, ec);
        if (ec) return fail(AppError::Message(ec.message()));
        return {};
    }
    return fail(item_failure(item, last_error));
}

}  // namespace zn::setup
