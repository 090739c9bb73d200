/*
 * Implements the preview hand-over: hand_over stores the arguments under args_mu_, releases it and
 * only then resets the position under pos_mu_, so neither lock is held while the other is taken.
 */
#include "commands/preview_bridge.hpp"

namespace zn::commands {

void PreviewBridge::hand_over(nlohmann::ordered_json args) {
    {
        std::lock_guard lock(args_mu_);
        pending_ = std::move(args);
    }
    set_position(0.0);
}

std::optional<nlohmann::ordered_json> PreviewBridge::take() {
    std::lock_guard lock(args_mu_);
    return std::exchange(pending_, std::nullopt);
}

void PreviewBridge::set_position(double at) {
    std::lock_guard lock(pos_mu_);
    position_ = at;
}

double PreviewBridge::position() const {
    std::lock_guard lock(pos_mu_);
    return position_;
}

}  // namespace zn::commands
