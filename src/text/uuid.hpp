#pragma once
// Version-4 UUIDs from the operating system's random source.
#include <string>

namespace zn::text {

// Lower-case hyphenated form, 36 characters ("1b4e28ba-2fa1-4d2b-883f-0016d3cca427").
std::string uuid_v4();
// The same without hyphens, 32 characters.
std::string uuid_v4_simple();

}  // namespace zn::text
