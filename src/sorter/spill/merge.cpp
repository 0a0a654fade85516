// A binary heap of run cursors, and the passes that bring the runs down to the fan-in.
#include "spill/merge.h"

#include <algorithm>
#include <cassert>

namespace itemsort {

SetMerger::SetMerger(const TempFile& file, const std::vector<StoredRun>& runs,
                     std::size_t buffer_bytes) {
  cursors_.reserve(runs.size());
  for (const StoredRun& run : runs) cursors_.emplace_back(file, run, buffer_bytes);
}

bool SetMerger::GoesAfter(std::size_t a, std::size_t b) const noexcept {
  const ItemSpan x = cursors_[a].current(), y = cursors_[b].current();
  if (Precedes(y, x)) return true;
  return !Precedes(x, y) && b < a;
}

bool SetMerger::Next() {
  const auto after = [this](std::size_t a, std::size_t b) { return GoesAfter(a, b); };
  if (!started_) {
    started_ = true;
    for (std::size_t k = 0; k < cursors_.size(); ++k) {
      if (cursors_[k].Next()) heap_.push_back(k);
    }
    std::make_heap(heap_.begin(), heap_.end(), after);
    return !heap_.empty();
  }
  if (heap_.empty()) return false;
  std::pop_heap(heap_.begin(), heap_.end(), after);
  if (cursors_[heap_.back()].Next()) {
    std::push_heap(heap_.begin(), heap_.end(), after);
  } else {
    heap_.pop_back();
  }
  return !heap_.empty();
}

RunSet MergePass(const RunSet& set, std::size_t fan_in, std::size_t buffer_bytes) {
  assert(fan_in >= 2 && "a merge takes two runs at least");
  RunSet out{std::make_unique<TempFile>(set.file->directory()), {}};
  RunWriter writer(*out.file, buffer_bytes);
  for (std::size_t first = 0; first < set.runs.size(); first += fan_in) {
    const std::size_t end = std::min(set.runs.size(), first + fan_in);
    const std::vector<StoredRun> group(set.runs.begin() + static_cast<std::ptrdiff_t>(first),
                                       set.runs.begin() + static_cast<std::ptrdiff_t>(end));
    SetMerger merger(*set.file, group, buffer_bytes);
    while (merger.Next()) writer.Add(merger.current());
    out.runs.push_back(writer.EndRun());
  }
  return out;
}

}  // namespace itemsort
