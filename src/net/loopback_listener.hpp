#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system picks: what the
// local media server (and the fake services of the tests) serve from.
#include <cstdint>

#include "core/error.hpp"

namespace zn::net {

struct LoopbackListener {
    int fd = -1;  // close-on-exec; the caller closes it
    std::uint16_t port = 0;
};

Result<LoopbackListener> listen_loopback();

}  // namespace zn::net
