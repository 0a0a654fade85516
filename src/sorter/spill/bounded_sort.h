// The whole run in bounded memory: sorted runs to temporary files, merged into the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/item_table.h"
#include "core/threads.h"
#include "filter/containment_filter.h"
#include "read/read.h"
#include "spill/progress.h"
#include "write/byte_sink.h"

namespace itemsort {

/// How a run in bounded memory cuts its work; every size is in the bytes of
/// an item table (TableBytes) or of a buffer.
struct SpillPlan {
  std::size_t run_bytes = 0;     ///< a run is read up to this; a smaller input stays in memory
  std::size_t chunk_bytes = 0;   ///< the merged stream is printed in chunks of this
  std::size_t held_bytes = 0;    ///< under -c, kept sets held in memory up to this
  std::size_t buffer_bytes = 0;  ///< each run reader's and writer's buffer
  std::size_t fan_in = 16;       ///< the most runs merged at once
  std::size_t last_fan_in = 0;   ///< without -c, the most runs of the last merge (0: fan_in)
  std::string directory;         ///< where the temporary files go
};

/// The plan for a budget of `budget` bytes, with or without the filter,
/// its files in TempDirectory().
SpillPlan PlanForBudget(std::uint64_t budget, bool filtering);

/// What the stages run with, as in memory.
struct StageOptions {
  ContainmentFilter filter = nullptr;  ///< null prints every set
  unsigned threads = 1;
  Grains grains{};
};

/// Sorts `first` (the sets read so far) and the rest of `reader`'s input into
/// runs of at most about plan.run_bytes each (under -c each run filtered on
/// its own), merges them plan.fan_in at a time and prints the merged stream
/// to `out` chunk by chunk, filtered against the sets kept before each chunk
/// under -c. The output is the bytes the in-memory run prints. Nothing reaches
/// `out` before the input is read. Throws what the reader, the sink and the
/// temporary files throw. REQUIRES: plan.fan_in >= 2.
void SortInRuns(LineReader& reader, ItemTable first, const StageOptions& stages,
                const SpillPlan& plan, ProgressLine& progress, ByteSink& out);

}  // namespace itemsort
