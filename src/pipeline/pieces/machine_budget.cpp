/*
 * Describes this machine to the budget planner: its hardware threads, the render concurrency and
 * MemAvailable. A refused budget becomes a message stating the memory needed and the memory free.
 */
#include "pipeline/pieces/machine_budget.hpp"

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "pipeline/plan/render_plan.hpp"

namespace zn::pipeline {

namespace {

double gigabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0); }

// This machine's cores with `available` bytes free (none: not known, nothing is refused).
CutMachine this_machine(std::uint32_t width, std::uint32_t height, std::size_t workers,
                        std::optional<std::uint64_t> available) {
    CutMachine machine;
    machine.pixels = static_cast<std::uint64_t>(width) * height;
    // hardware_concurrency may answer 0 when unknown, so at least one core is assumed.
    machine.cores = std::max(1u, std::thread::hardware_concurrency());
    machine.workers = workers;
    // Unknown free memory becomes a huge figure, so the planner refuses nothing.
    machine.available = available.value_or(std::numeric_limits<std::uint64_t>::max() / 2);
    return machine;
}

}  // namespace

std::optional<std::uint64_t> free_memory_bytes() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kib = 0;
        // Each line reads as a key, then a number in KiB, which is converted to bytes. Other keys
        // are skipped, and an unreadable file gives none.
        if (fields >> key >> kib && key == "MemAvailable:") return kib * 1024;
    }
    return std::nullopt;
}

Result<CutBudget> cut_budget_for(std::uint32_t width, std::uint32_t height, std::optional<std::uint64_t> available) {
    const CutMachine machine = this_machine(width, height, render_concurrency(), available);
    if (auto budget = plan_cut_budget(machine)) return *budget;
    return fail(AppError::Message(fmt::format(
        "内存不足：处理 {}×{} 的视频至少需要约 {:.1f} GB 可用内存，本机当前只有 {:.1f} GB 可用。请关闭其他程序后重试。", width,
        height, gigabytes(render_peak_bytes(machine.pixels, {1, 1, 1})), gigabytes(machine.available))));
}

Result<CutBudget> render_cut_budget(std::uint32_t width, std::uint32_t height) {
    return cut_budget_for(width, height, free_memory_bytes());
}

std::optional<PreviewRuns> preview_runs(std::uint32_t width, std::uint32_t height, std::size_t workers) {
    return plan_preview_runs(this_machine(width, height, workers, free_memory_bytes()));
}

}  // namespace zn::pipeline
