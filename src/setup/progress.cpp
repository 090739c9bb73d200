#include "setup/progress.hpp"

#include <nlohmann/json.hpp>

#include "json/json_write.hpp"

namespace zn::setup {

std::string setup_progress_payload(const SetupProgress& p) {
    nlohmann::ordered_json o;
    o["item"] = p.item;
    o["done"] = p.done;
    o["total"] = p.total;
    o["speed"] = p.speed;
    o["msg"] = p.msg;
    return json::dump(o);
}

void emit_setup_progress(EventSink* events, const SetupProgress& p) {
    if (events) events->emit("setup://progress", setup_progress_payload(p));
}

}  // namespace zn::setup
