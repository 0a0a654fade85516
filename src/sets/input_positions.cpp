// Where each set of an ordered table stood in the caller's input: found by its offset, ties
// put in input order.
#include "sets/input_positions.h"

#include <algorithm>
#include <cassert>

#include "core/threads.h"

namespace itemsort {
namespace {

// At least this many sets looked up by one task.
constexpr std::size_t kSetsPerTask = std::size_t{1} << 14;

bool SameSet(const ItemTable& t, std::size_t a, std::size_t b) {
  const ItemSpan x = t[a], y = t[b];
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// The set of the largest offset at or below `begin`: empty sets share their
// offset with the next set, so the last set that starts there is the non-empty one.
std::int64_t PositionAt(std::span<const std::int64_t> starts, std::int64_t begin) {
  const auto it = std::upper_bound(starts.begin(), starts.end(), begin);
  return static_cast<std::int64_t>(it - starts.begin()) - 1;
}

// Puts each run of identical sets among the first `limit` that starts in [first, stop) into
// input order; a run that began before `first` is the earlier slice's.
void SortRuns(const ItemTable& t, std::size_t first, std::size_t stop, std::size_t limit,
              std::vector<std::int64_t>& positions) {
  std::size_t k = first;
  while (k > 0 && k < stop && SameSet(t, k - 1, k)) ++k;
  while (k < stop) {
    std::size_t end = k + 1;
    while (end < limit && SameSet(t, k, end)) ++end;
    if (end - k > 1) std::sort(positions.data() + k, positions.data() + end);
    k = end;
  }
}

}  // namespace

std::vector<std::int64_t> InputPositions(const ItemTable& ordered, SetsView sets,
                                         unsigned threads) {
  const std::size_t n = ordered.size();
  assert(n == sets.size() && "the table was made of these sets");
  std::vector<std::int64_t> positions(n);
  // Empty sets come last; those are given in input order directly.
  std::size_t filled = n;
  for (std::size_t i = n; i-- > 0;) {
    if (sets.offsets[i] == sets.offsets[i + 1]) positions[--filled] = static_cast<std::int64_t>(i);
  }
  const std::size_t non_empty = filled;
  const auto starts = sets.offsets.first(n);
  const std::int64_t base = sets.offsets[0];
  const std::size_t tasks = SlicesFor(threads, non_empty, kSetsPerTask);
  ForEachSlice(threads, non_empty, tasks, [&](std::size_t, std::size_t first, std::size_t stop) {
    for (std::size_t k = first; k < stop; ++k) {
      positions[k] = PositionAt(starts, static_cast<std::int64_t>(ordered.sets[k].begin()) + base);
    }
  });
  // A run of identical sets belongs to the slice where it starts.
  ForEachSlice(threads, non_empty, tasks, [&](std::size_t, std::size_t first, std::size_t stop) {
    SortRuns(ordered, first, stop, non_empty, positions);
  });
  return positions;
}

}  // namespace itemsort
