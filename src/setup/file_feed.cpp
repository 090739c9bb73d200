/*
 * Reads the checksum feed into FileFeed through the JSON record reader, then checks the entries in
 * order: each digest must be 64 hexadecimal digits, is lowered in place, and its name must not
 * repeat an earlier entry's. fetch_file_feed streams the body under a 1 MiB cap and hands it to
 * parse_file_feed. find_feed_entry is a plain linear search over the checked list.
 */
#include "setup/file_feed.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "json/json_read.hpp"

namespace zn::setup {

namespace {

// 1 << 20 is 1,048,576 bytes; the cap is checked before each append, so the collected body never
// goes past it.
constexpr std::size_t kMaxFeedBytes = 1 << 20;

bool is_sha256_hex(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

}  // namespace

}  // namespace zn::setup

namespace zn::json {

using FeedEntry = setup::FeedEntry;  // the record's name in reader messages
ZN_JSON_RECORD(FeedEntry);
using FileFeed = setup::FileFeed;  // the record's name in reader messages
ZN_JSON_RECORD(FileFeed);

std::span<const FieldDesc<setup::FeedEntry>> RecordDesc<setup::FeedEntry>::fields() {
    static const FieldDesc<setup::FeedEntry> f[] = {
        field<&setup::FeedEntry::name>("name", Need::Required),
        field<&setup::FeedEntry::size>("size", Need::Required),
        field<&setup::FeedEntry::sha256>("sha256", Need::Required),
    };
    return f;
}

std::span<const FieldDesc<setup::FileFeed>> RecordDesc<setup::FileFeed>::fields() {
    static const FieldDesc<setup::FileFeed> f[] = {field<&setup::FileFeed::files>("files", Need::Required)};
    return f;
}

}  // namespace zn::json

namespace zn::setup {

Result<FileFeed> parse_file_feed(std::string_view text) {
    FileFeed feed = ZN_TRY(json::read_text<FileFeed>(text));
    // Each entry is compared only with the ones before it, so with two entries named "a" the
    // second one is the one reported.
    for (std::size_t i = 0; i < feed.files.size(); ++i) {
        FeedEntry& e = feed.files[i];
        if (!is_sha256_hex(e.sha256))
            return fail(AppError::Invalid(fmt::format("校验清单中 {} 的 sha256 不是 64 位十六进制数", e.name)));
        // Lowered only after the check passed, so every digest returned is lower-case whatever
        // case the feed used.
        std::transform(e.sha256.begin(), e.sha256.end(), e.sha256.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (std::size_t j = 0; j < i; ++j)
            if (feed.files[j].name == e.name)
                return fail(AppError::Invalid(fmt::format("校验清单中 {} 出现了两次", e.name)));
    }
    return feed;
}

const FeedEntry* find_feed_entry(const FileFeed& feed, std::string_view name) {
    for (const auto& e : feed.files)
        if (e.name == name) return &e;
    return nullptr;
}

Result<FileFeed> fetch_file_feed(const std::string& url, const TransferSettings& settings) {
    std::string body;
    bool too_large = false;
    net::StreamHooks hooks = transfer_hooks(settings);
    // A non-2xx head refuses the body; the head is still checked below, so the failure reads "HTTP
    // <code> <reason>" and not a reader error.
    hooks.on_head = [](const net::HttpResponse& head) { return net::is_success(head.status); };
    hooks.on_chunk = [&](std::string_view chunk) {
        // The overflow is reported through the flag rather than the stream's result; the flag is
        // looked at only after the status passed.
        if (body.size() + chunk.size() > kMaxFeedBytes) {
            too_large = true;
            return false;
        }
        body.append(chunk);
        return true;
    };
    net::HttpResponse head = ZN_TRY(net::http_stream(get_request(url, settings), hooks));
    if (!net::is_success(head.status)) return fail(AppError::Http(http_status_text(head)));
    if (too_large) return fail(AppError::Invalid("校验清单超过 1 MiB"));
    return parse_file_feed(body);
}

}  // namespace zn::setup
