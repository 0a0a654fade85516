// A binary heap of run cursors, and the passes that bring the runs down to the fan-in.
#include "spill/merge.h"

#include <algorithm>
#include <cassert>
#include <compare>

namespace itemsort {

SetMerger::SetMerger(const TempFile& file, std::span<const StoredRun> runs,
                     std::size_t buffer_bytes) {
  cursors_.reserve(runs.size());
  for (const StoredRun& run : runs) cursors_.emplace_back(file, run, buffer_bytes);
}

bool SetMerger::GoesAfter(std::size_t a, std::size_t b) const noexcept {
  const ItemSpan x = cursors_[a].current(), y = cursors_[b].current();
  if (x.size() != y.size()) return x.size() < y.size();
  // Descending lexicographic order, ties by run: one pass over the items.
  const auto order = std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end());
  return order != 0 ? order < 0 : b < a;
}

// Moves the heap's top down to its place, one comparison of children and one
// with the top a level: the top's set has changed, the rest of the heap not.
void SetMerger::SiftDownTop() noexcept {
  const std::size_t n = heap_.size(), top = heap_[0];
  std::size_t at = 0;
  for (std::size_t child; (child = 2 * at + 1) < n; at = child) {
    if (child + 1 < n && GoesAfter(heap_[child], heap_[child + 1])) ++child;
    if (!GoesAfter(top, heap_[child])) break;
    heap_[at] = heap_[child];
  }
  heap_[at] = top;
}

bool SetMerger::Next() {
  if (!started_) {
    started_ = true;
    for (std::size_t k = 0; k < cursors_.size(); ++k) {
      if (cursors_[k].Next()) heap_.push_back(k);
    }
    const auto after = [this](std::size_t a, std::size_t b) { return GoesAfter(a, b); };
    std::make_heap(heap_.begin(), heap_.end(), after);
    return !heap_.empty();
  }
  if (heap_.empty()) return false;
  if (!cursors_[heap_[0]].Next()) {
    heap_[0] = heap_.back();
    heap_.pop_back();
    if (heap_.empty()) return false;
  }
  SiftDownTop();
  return true;
}

RunSet MergePass(const RunSet& set, std::size_t fan_in, std::size_t buffer_bytes) {
  assert(fan_in >= 2 && "a merge takes two runs at least");
  RunSet out{std::make_unique<TempFile>(set.file->directory()), {}};
  RunWriter writer(*out.file, buffer_bytes);
  for (std::size_t first = 0; first < set.runs.size(); first += fan_in) {
    const std::size_t end = std::min(set.runs.size(), first + fan_in);
    const std::span<const StoredRun> group(set.runs.data() + first, end - first);
    SetMerger merger(*set.file, group, buffer_bytes);
    while (merger.Next()) writer.Add(merger.current());
    out.runs.push_back(writer.EndRun());
  }
  return out;
}

}  // namespace itemsort
