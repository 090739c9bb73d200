/*
 * Writes the text to a sibling temporary file, then renames it onto the target. A failed write or
 * rename removes the temporary file and reports an I/O error.
 */
#include "pipeline/atomic_write.hpp"

#include <unistd.h>

#include <fstream>
#include <string>

namespace zn {

Status write_file_atomic(const std::filesystem::path& path, std::string_view text) {
    auto tmp = path;
    // The process id keeps another process's temporary name apart.
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return fail(AppError::Io("写入失败: " + path.string()));
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return fail(AppError::Io(ec));
    }
    return {};
}

}  // namespace zn
