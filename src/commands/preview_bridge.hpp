#pragma once
// The hand-over between the main window and the preview window: the arguments
// of the next preview until the preview window collects them, and the last
// playback position until the preview is closed. Each behind its own lock.
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace zn::commands {

class PreviewBridge {
public:
    // Replaces whatever is pending (the value is kept opaque) and resets the position to 0.
    void hand_over(nlohmann::ordered_json args);
    // Takes the pending value out; none is pending afterwards.
    std::optional<nlohmann::ordered_json> take();
    void set_position(double at);
    double position() const;

private:
    mutable std::mutex args_mu_;
    std::optional<nlohmann::ordered_json> pending_;
    mutable std::mutex pos_mu_;
    double position_ = 0.0;
};

}  // namespace zn::commands
