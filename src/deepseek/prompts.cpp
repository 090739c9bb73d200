/*
 * Fills prompt templates: each "{}", found left to right, takes the next value; extra values are
 * dropped, and once values run out the rest of the template, any "{}" included, is copied
 * unchanged.
 */
#include "deepseek/prompts.hpp"

namespace zn::deepseek {

std::string fill_placeholders(std::string_view tmpl, std::initializer_list<std::string_view> values) {
    std::string out;
    auto next = values.begin();
    std::size_t pos = 0;
    while (next != values.end()) {
        auto at = tmpl.find("{}", pos);
        if (at == std::string_view::npos) break;
        out.append(tmpl.substr(pos, at - pos)).append(*next++);
        pos = at + 2;
    }
    out.append(tmpl.substr(pos));
    return out;
}

}  // namespace zn::deepseek
