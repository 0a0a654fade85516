// One run of the tool: read, order, filter, print.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/threads.h"
#include "filter/containment_filter.h"
#include "spill/bounded_sort.h"

namespace itemsort {

/// True for the command line that turns the containment filter on: exactly one
/// argument, and that argument "-c". Anything else is ignored without a word.
bool WantsContainmentFilter(int argc, const char* const* argv) noexcept;

/// The whole tool on standard input and output; returns the exit status.
/// Problems are reported as one "itemsort: ..." line on standard error. The
/// thread count is ITEMSORT_THREADS when set, else the CPUs the process may use;
/// the memory budget is ITEMSORT_MEMORY when set, else DefaultMemoryBudget;
/// ITEMSORT_PROGRESS=1 shows a progress line.
int RunTool(int argc, const char* const* argv, ContainmentFilter filter);

/// The same pipeline in memory, for tests and fuzzing: `filter` null prints
/// every set; the reader takes blocks of `chunk` bytes; every stage may use up
/// to `threads` threads, in pieces as small as `grains` allows. The output is
/// the same for any `chunk`, `threads` and `grains`.
std::string SortItemSets(std::string_view input, ContainmentFilter filter,
                         std::size_t chunk = std::size_t{1} << 20, unsigned threads = 1,
                         const Grains& grains = Grains{});

/// The same pipeline cut as `plan` says: an input of more than plan.run_bytes
/// of sets goes through sorted runs in temporary files. Tests give plans far
/// below any budget the tool takes, to reach many runs with small inputs. The
/// output is that of SortItemSets. Throws TempFileError when the plan's
/// directory fails.
std::string SortItemSetsInRuns(std::string_view input, ContainmentFilter filter,
                               const SpillPlan& plan, std::size_t chunk = std::size_t{1} << 20,
                               unsigned threads = 1, const Grains& grains = Grains{});

}  // namespace itemsort
