#pragma once
// Files holding state the user cares about: read whole, replaced whole through
// a sibling temporary file and a rename, so a reader never sees half a file.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace zn::fs {

// The file's bytes. AppError::Io when it cannot be opened or read.
Result<std::string> read_bytes(const std::filesystem::path& p);
// The file's text; bytes that are not UTF-8 are a read failure (AppError::Io).
Result<std::string> read_text(const std::filesystem::path& p);

// Writes `bytes` to a temporary sibling of its own ("<name>.<random>.tmp",
// created exclusively, so writers at once never share one), flushes it to
// disk, gives it `mode` (when set; else the default 0666 less the umask) and
// renames it over `p`. The temporary file is removed when the write fails.
// A read-change-write of `p` holds its FileLock around the whole step.
Status write_replace(const std::filesystem::path& p, std::string_view bytes, std::optional<mode_t> mode);

// The same through the fixed sibling `tmp` (truncated when left from an
// earlier write), for a file whose temporary name users know; the caller
// holds the FileLock of `p`, so one writer at a time uses `tmp`.
Status write_replace_through(const std::filesystem::path& p, const std::filesystem::path& tmp, std::string_view bytes,
                             std::optional<mode_t> mode);

// Writes all of `bytes` to the open descriptor `fd` (an interrupted write is
// retried). AppError::Io when a write fails or writes nothing.
Status write_all(int fd, std::string_view bytes);

// Writes `bytes` straight into `p` (created or truncated; no rename): for
// scratch files that nothing trusts after a crash. A failed write removes `p`;
// its failure names `p` (or, on a full disk, says so).
Status write_bytes(const std::filesystem::path& p, std::string_view bytes);

}  // namespace zn::fs
