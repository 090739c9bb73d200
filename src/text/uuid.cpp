#include "text/uuid.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <random>

#include "text/digest.hpp"

namespace zn::text {

namespace {

std::array<unsigned char, 16> random_v4() {
    std::array<unsigned char, 16> b{};
    std::size_t got = 0;
    while (got < b.size()) {
        ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got < b.size()) {
        std::random_device rd;  // still the OS's source
        for (auto& c : b) c = static_cast<unsigned char>(rd());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return b;
}

std::string hex(const std::array<unsigned char, 16>& b, bool hyphens) {
    std::string out = hex_text({reinterpret_cast<const char*>(b.data()), b.size()});
    if (hyphens)
        for (std::size_t at : {20, 16, 12, 8}) out.insert(at, 1, '-');  // 8-4-4-4-12
    return out;
}

}  // namespace

std::string uuid_v4() { return hex(random_v4(), true); }
std::string uuid_v4_simple() { return hex(random_v4(), false); }

}  // namespace zn::text
