// Printing the merged stream of sorted runs on several threads, each thread
// merging and formatting ranges of the order cut at sets of the runs' marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "spill/run_file.h"
#include "spill/temp_file.h"
#include "write/byte_sink.h"

namespace itemsort {

/// A place in a run: the file offset of a set's code, and the run's sets before it.
struct RunPlace {
  std::uint64_t offset = 0;
  std::uint64_t ordinal = 0;
};

/// Where `ranges` consecutive ranges of the merged order begin in each run:
/// places[k][r] for k in [0, ranges], places[0] being the runs' starts and
/// places[ranges] their ends. Ranges are cut at sets of the runs' marks,
/// chosen evenly among all marks in the merged order, so each holds about as
/// much code; identical sets are cut by run and place, as the merge orders
/// them. Fewer ranges come back when the runs have fewer marks. The places
/// are found on up to `threads` threads. REQUIRES: ranges >= 1; every run is
/// in the tool's order and lies in `file`.
std::vector<std::vector<RunPlace>> CutIntoRanges(const TempFile& file,
                                                 std::span<const StoredRun> runs,
                                                 std::size_t ranges, unsigned threads,
                                                 std::size_t buffer_bytes);

/// How PrintMergedRuns shares out its work and its memory.
struct MergedPrintOptions {
  unsigned threads = 1;
  std::size_t range_bytes = std::size_t{1} << 20;   ///< about this much code per range
  std::size_t buffer_bytes = std::size_t{1} << 16;  ///< each run cursor's buffer, at most
  std::size_t text_bytes = std::size_t{1} << 20;    ///< text a range holds before it waits its turn
};

/// Prints every set of `runs` in the merged order, each line as WriteSets
/// prints it, to `out`, and finishes `out`. The order is cut into ranges of
/// about options.range_bytes of code (four per thread at least); each thread
/// merges a range into text of its own, and the texts go out in the ranges'
/// order. A range whose text grows beyond options.text_bytes waits for its
/// turn and then writes as it goes, so memory stays bounded by the threads,
/// not by the input. Throws what the sink and the file throw.
/// REQUIRES: every run is in the tool's order and lies in `file`.
void PrintMergedRuns(const TempFile& file, std::span<const StoredRun> runs,
                     const MergedPrintOptions& options, ByteSink& out);

}  // namespace itemsort
