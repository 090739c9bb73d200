#include "platform/font_aliases.hpp"

#include <cstdlib>
#include <system_error>

#include "fs/state_file.hpp"
#include "text/xml_escape.hpp"

namespace zn::platform {

// "accept" puts the stand-in right after the family, so a real "PingFang SC"
// still matches first. The binding "same" makes it as strong as the family
// asked for: WebKit takes a face of another family only through a strong
// alias, and lets the page's language outrank a weak one.
std::string font_alias_config(std::string_view base) {
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
           "<fontconfig>\n"
           "  <include ignore_missing=\"yes\">" + text::xml_escape(base, false) + "</include>\n"
           "  <alias binding=\"same\">\n"
           "    <family>PingFang SC</family>\n"
           "    <accept><family>Noto Sans CJK SC</family></accept>\n"
           "  </alias>\n"
           "</fontconfig>\n";
}

void use_font_aliases(const std::filesystem::path& folder) {
    const auto own = folder / kFontConfigName;
    const char* set = std::getenv(kFontConfigVariable);
    if (set && own == std::filesystem::path(set)) return;  // a parent of ours did it
    const std::string text = font_alias_config(set && *set ? set : kSystemFontConfig);
    auto present = fs::read_bytes(own);
    if (!present || *present != text) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!fs::write_replace(own, text, std::nullopt)) return;
    }
    ::setenv(kFontConfigVariable, own.c_str(), 1);
}

}  // namespace zn::platform
