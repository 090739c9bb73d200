#include "net/loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zn::net {

Result<LoopbackListener> listen_loopback() {
    auto errno_error = [] { return AppError::Io(std::error_code(errno, std::generic_category())); };
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno_error());
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 leaves the choice to the kernel, and getsockname then reads back the port it
    // assigned.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // errno is captured before close, which could overwrite it. The descriptor is closed on
        // every failure after socket succeeds.
        auto e = errno_error();
        ::close(fd);
        return fail(e);
    }
    return LoopbackListener{fd, ntohs(addr.sin_port)};
}

}  // namespace zn::net
