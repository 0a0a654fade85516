// Merging sorted runs into one stream in the tool's order, with a bounded fan-in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "core/item_set.h"
#include "spill/run_file.h"
#include "spill/temp_file.h"

namespace itemsort {

/// The sets of several runs of one file, in the tool's order (Precedes);
/// identical sets come out in the order of their runs.
class SetMerger {
 public:
  /// REQUIRES: every run is in the tool's order; `file` outlives the merger.
  SetMerger(const TempFile& file, std::span<const StoredRun> runs, std::size_t buffer_bytes);

  /// Moves to the next set of the merged stream; false once all runs are over.
  bool Next();
  /// The current set, valid until the next call of Next.
  ItemSpan current() const noexcept { return cursors_[heap_.front()].current(); }

 private:
  bool GoesAfter(std::size_t a, std::size_t b) const noexcept;
  void SiftDownTop() noexcept;

  std::vector<RunCursor> cursors_;
  std::vector<std::size_t> heap_;  // cursors holding a set, the first in order on top
  bool started_ = false;
};

/// Runs of a file and the file they lie in.
struct RunSet {
  std::unique_ptr<TempFile> file;
  std::vector<StoredRun> runs;
};

/// Merges groups of `fan_in` runs into longer runs of a new file, pass after
/// pass, until at most `most_left` are left (0: `fan_in`); each pass's file
/// replaces the last, so the disk holds at most two copies of the data.
/// `on_merged` is called with the count of runs merged so far.
/// REQUIRES: fan_in >= 2.
template <class OnMerged>
RunSet MergeDown(RunSet set, std::size_t fan_in, std::size_t buffer_bytes, OnMerged&& on_merged,
                 std::size_t most_left = 0);

/// One pass of MergeDown; returns the runs merged in it.
RunSet MergePass(const RunSet& set, std::size_t fan_in, std::size_t buffer_bytes);

template <class OnMerged>
RunSet MergeDown(RunSet set, std::size_t fan_in, std::size_t buffer_bytes, OnMerged&& on_merged,
                 std::size_t most_left) {
  std::size_t merged = 0;
  while (set.runs.size() > std::max(most_left, fan_in)) {
    merged += set.runs.size();
    set = MergePass(set, fan_in, buffer_bytes);
    on_merged(merged);
  }
  return set;
}

}  // namespace itemsort
