#pragma once
// A timeline row as the editor sends it, for tests that build edits by hand.
#include <optional>
#include <string>

#include "core/records.hpp"

namespace zn::test {

inline TimelineItem timeline_row(TimelineKind kind, double start, double end, std::optional<std::string> text,
                                 double speed = 1.0, bool enabled = true) {
    TimelineItem r;
    r.kind = kind;
    r.start = start;
    r.end = end;
    r.text = std::move(text);
    r.speed = speed;
    r.enabled = enabled;
    return r;
}

}  // namespace zn::test
