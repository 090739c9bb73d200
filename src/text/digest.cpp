/*
 * Hex digests through OpenSSL's EVP interface. digest_start picks MD5 or SHA-256 and returns an
 * owned context, or null on failure. Callers feed the context bytes, and digest_finish turns the
 * result into lower-case hex through hex_text. A failure gives an empty string for bytes in memory
 * and no value for a file.
 */
#include "text/digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace zn::text {

namespace {

// Deleter so an MdCtx frees its context on every return path.
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

MdCtx digest_start(DigestKind kind) {
    MdCtx ctx(EVP_MD_CTX_new());
    const EVP_MD* md = kind == DigestKind::Md5 ? EVP_md5() : EVP_sha256();
    // A failed init is also returned as null, so callers need a single check.
    if (ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) ctx.reset();
    return ctx;
}

std::optional<std::string> digest_finish(EVP_MD_CTX* ctx) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (EVP_DigestFinal_ex(ctx, md, &n) != 1) return std::nullopt;
    return hex_text({reinterpret_cast<const char*>(md), n});
}

}  // namespace

std::string hex_text(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (unsigned char c : bytes) {
        // High nibble first: byte 0xAB gives "ab".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0F]);
    }
    return out;
}

std::string digest_hex(std::string_view bytes, DigestKind kind) {
    MdCtx ctx = digest_start(kind);
    if (!ctx || EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) return {};
    // On failure the result is an empty string.
    return digest_finish(ctx.get()).value_or(std::string{});
}

std::string sha256_hex(std::string_view bytes) { return digest_hex(bytes, DigestKind::Sha256); }

std::optional<std::string> file_digest_hex(const std::filesystem::path& p, DigestKind kind) {
    // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    MdCtx ctx = digest_start(kind);
    std::optional<std::string> out;
    if (ctx) {
        std::vector<unsigned char> buf(256 * 1024);
        bool ok = true;
        for (;;) {
            ssize_t n = ::read(fd, buf.data(), buf.size());
            // A read cut short by a signal is retried rather than treated as an error.
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) break;
            // A read error or a failed update leaves the result empty, so a partial digest is
            // never returned.
            if (n < 0 || EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n)) != 1) {
                ok = false;
                break;
            }
        }
        if (ok) out = digest_finish(ctx.get());
    }
    ::close(fd);
    return out;
}

}  // namespace zn::text
