/*
 * Checks for an update by streaming the maker's latest.json manifest with a 10-second timeout,
 * then answers the UpdateInfo built from it against the built-in version.
 */
#include <chrono>

#include <fmt/format.h>

#include "commands/setup.hpp"
#include "endpoints/endpoints.hpp"
#include "net/http_client.hpp"
#include "setup/update_manifest.hpp"
#include "setup/user_agent.hpp"

namespace zn::commands {

Result<nlohmann::ordered_json> cmd_check_update(const Call&) {
    const std::string url = endpoints::base(endpoints::MAKER) + "/update/latest.json";
    net::HttpRequest req{.url = url, .headers = {{"User-Agent", setup::app_user_agent()}}};
    req.timeout = std::chrono::seconds(10);
    bool answered = false;
    std::string body;
    net::StreamHooks hooks;
    // Records that a response head arrived; this flag is what separates network failures from
    // failures later in the transfer.
    hooks.on_head = [&](const net::HttpResponse&) { return answered = true; };
    hooks.on_chunk = [&](std::string_view chunk) {
        body.append(chunk);
        return true;
    };
    // Whatever the status, the body is read as the manifest.
    auto resp = net::http_stream(req, hooks);
    // With no head seen, the request never got an answer and is reported as a network failure. A
    // failure after the head is reported as a parse failure.
    if (!resp && !answered) return fail(AppError::Message(fmt::format("检查更新失败（网络）: {}", resp.error().text())));
    if (!resp) return fail(AppError::Message(fmt::format("更新信息解析失败: {}", resp.error().text())));
    // The collected body is parsed whatever the status was. A parse error is reported through
    // decode_failure_text for the URL.
    auto manifest = setup::parse_manifest(body);
    if (!manifest)
        return fail(AppError::Message(
            fmt::format("更新信息解析失败: {}", net::decode_failure_text(url, manifest.error().text()))));
    return setup::update_info_json(*manifest, ZNTK_VERSION);
}

}  // namespace zn::commands
