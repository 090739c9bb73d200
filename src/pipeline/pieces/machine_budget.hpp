#pragma once
// The cutting budget of a render on this machine: its cores, its render
// concurrency and the memory it has free now.
#include <cstdint>
#include <optional>

#include "core/error.hpp"
#include "pipeline/pieces/cut_budget.hpp"

namespace zn::pipeline {

// MemAvailable of /proc/meminfo in bytes; none when it cannot be read.
std::optional<std::uint64_t> free_memory_bytes();

// plan_cut_budget for a source of `width` × `height` with `available` bytes free
// (none: not known, nothing is refused). When even one piece at a time does not
// fit: AppError::Message saying how much the render needs and the machine has.
Result<CutBudget> cut_budget_for(std::uint32_t width, std::uint32_t height, std::optional<std::uint64_t> available);

// cut_budget_for with this machine's free memory.
Result<CutBudget> render_cut_budget(std::uint32_t width, std::uint32_t height);

// plan_preview_runs for a source of `width` × `height` on this machine and its
// free memory now, at most `workers` regular runs; none when not even one run fits.
std::optional<PreviewRuns> preview_runs(std::uint32_t width, std::uint32_t height, std::size_t workers);

}  // namespace zn::pipeline
