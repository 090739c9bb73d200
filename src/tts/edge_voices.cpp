/*
 * Fetches the Edge read-aloud voice list and turns it into Voice records. The RecordDesc
 * specialization below tells the JSON reader the three fields of RawVoice, so read_text can decode
 * the reply body as an array of them. list_edge_voices builds the URL from the trusted client
 * token and a fresh sec_ms_gec value, sends browser-like headers, checks the status, decodes the
 * body and hands the entries to raw_voice_to_voice.
 */
#include "tts/edge_voices.hpp"

#include <fmt/format.h>

#include "endpoints/endpoints.hpp"
#include "json/json_read.hpp"
#include "net/http_client.hpp"
#include "tts/edge.hpp"

namespace zn::json {

template <>
struct RecordDesc<tts::RawVoice> {
    static constexpr const char* name = "RawVoice";
    static std::span<const FieldDesc<tts::RawVoice>> fields() {
        static const FieldDesc<tts::RawVoice> f[] = {
            field<&tts::RawVoice::short_name>("ShortName", Need::Defaulted),
            field<&tts::RawVoice::friendly_name>("FriendlyName", Need::Defaulted),
            field<&tts::RawVoice::locale_name>("LocaleName", Need::Defaulted),
        };
        // The array is a function-local static, so the span returned here stays valid after the
        // call.
        return f;
    }
};

}  // namespace zn::json

namespace zn::tts {

namespace {

constexpr std::string_view kListPath = "/consumer/speech/synthesize/readaloud/voices/list";

// An empty string counts as absent, so an empty FriendlyName falls through to the locale name.
bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

std::vector<Voice> raw_voice_to_voice(const std::vector<RawVoice>& raw) {
    std::vector<Voice> out;
    for (const auto& r : raw) {
        if (r.short_name.empty()) continue;
        // Example: FriendlyName "" with LocaleName "L" gives "L"; with both absent, the short name
        // itself is shown.
        std::string name = present(r.friendly_name) ? *r.friendly_name
                           : present(r.locale_name) ? *r.locale_name
                                                    : r.short_name;
        // The id is the short name. starts_with is case-sensitive, so "en-US-…" is English and
        // "EN-US-…" is not.
        out.push_back(Voice{r.short_name, std::move(name), VoiceSource::EdgeTts, r.short_name.starts_with("en-"),
                            std::nullopt});
    }
    return out;
}

Result<std::vector<Voice>> list_edge_voices() {
    std::string gec = ZN_TRY(sec_ms_gec());
    net::HttpRequest req;
    req.url = fmt::format("{}{}?trustedclienttoken={}&Sec-MS-GEC={}&Sec-MS-GEC-Version={}",
                          endpoints::base(endpoints::EDGE), kListPath, edge_trusted_token(), gec, EDGE_GEC_VERSION);
    const std::string brand = fmt::format(R"(" Not;A Brand";v="99", "Microsoft Edge";v="{0}", "Chromium";v="{0}")",
                                          EDGE_CHROMIUM_MAJOR);
    req.headers = {{"User-Agent", edge_user_agent()},
                   {"Sec-CH-UA", brand},
                   {"Sec-CH-UA-Mobile", "?0"},
                   {"Accept", "*/*"},
                   {"Sec-Fetch-Site", "none"},
                   {"Sec-Fetch-Mode", "cors"},
                   {"Sec-Fetch-Dest", "empty"},
                   {"Accept-Language", "en-US,en;q=0.9"}};
    auto reply = ZN_TRY(net::http_request(req));
    ZN_CHECK(net::check_status(reply, req.url));
    auto raw = json::read_text<std::vector<RawVoice>>(reply.body);
    if (!raw) return fail(AppError::Http(net::decode_failure_text(req.url)));
    return raw_voice_to_voice(*raw);
}

}  // namespace zn::tts
