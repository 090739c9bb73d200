#pragma once
// The temporary folder of one run (a render, a preview session, a refresh):
// "<work folder>/<root>/<id>", its own, so runs at once on one video, in one
// process or several, never lose their files to each other. The run holds a
// lock on the folder's ".lock" file while it lives; the system drops that
// lock when the run's process ends, even when it is killed. A new run removes
// every folder under the root whose lock is free (a run that ended without
// cleaning up), never one whose run is still going. Where the system refuses
// locks, runs go on without them and keep every folder they cannot lock.
#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace zn::pipeline {

class RunTempDir {
public:
    // Clears the leftovers under "<work_dir>/<root>" and makes this run's folder there.
    static Result<RunTempDir> claim(const std::filesystem::path& work_dir, std::string_view root);

    RunTempDir(RunTempDir&& other) noexcept;
    RunTempDir& operator=(RunTempDir&&) = delete;
    RunTempDir(const RunTempDir&) = delete;
    RunTempDir& operator=(const RunTempDir&) = delete;
    // Removes the folder, and the root when no other run works in it; a failure is only logged.
    ~RunTempDir();

    const std::filesystem::path& path() const { return dir_; }

private:
    RunTempDir(std::filesystem::path work, std::filesystem::path dir, int lock_fd)
        : work_(std::move(work)), dir_(std::move(dir)), lock_fd_(lock_fd) {}

    std::filesystem::path work_;
    std::filesystem::path dir_;
    int lock_fd_ = -1;
};

}  // namespace zn::pipeline
