/*
 * Describes SidecarOut to the generic record reader, then wraps that reader and the JSON writer
 * for word lists and engine replies.
 */
#include "asr/words_json.hpp"

#include "json/json_write.hpp"
#include "json/records_json.hpp"

namespace zn::json {

template <>
struct RecordDesc<asr::SidecarOut> {
    static constexpr const char* name = "SidecarOut";
    static std::span<const FieldDesc<asr::SidecarOut>> fields() {
        static const FieldDesc<asr::SidecarOut> f[] = {
            field<&asr::SidecarOut::words>("words", Need::Defaulted),
            field<&asr::SidecarOut::error>("error", Need::Defaulted),
        };
        return f;
    }
};

}  // namespace zn::json

namespace zn::asr {

Result<std::vector<SubWord>> parse_sub_words(std::string_view text) {
    return json::read_text<std::vector<SubWord>>(text);
}

Result<SidecarOut> parse_sidecar_out(std::string_view text) { return json::read_text<SidecarOut>(text); }

std::string sub_words_json(const std::vector<SubWord>& words) { return json::dump(json::to_ordered(words)); }

}  // namespace zn::asr
