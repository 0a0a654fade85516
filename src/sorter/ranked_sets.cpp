// Building the ranked copy of the sets: counted per set, then filled and sorted piece by piece.
#include "ranked_sets.h"

#include <algorithm>

#include "threads.h"

namespace itemsort {

template <class R>
RankedSets<R>::RankedSets(const ItemTable& table, const ItemRanks& ranks, unsigned threads,
                          std::size_t grain)
    : start_(table.size() + 1, 0) {
  const std::size_t n = table.size();
  const std::size_t pieces = PiecesFor(threads, n, grain);
  const auto first = [&](std::size_t k) { return n * k / pieces; };
  constexpr std::uint64_t kLone = std::uint64_t{1} << 63;
  // Each set's count and lone-item mark first go in its own place.
  ParallelTasks(threads, pieces, [&](std::size_t k) {
    for (std::size_t p = first(k); p < first(k + 1); ++p) {
      const ItemSpan set = table[p];
      std::uint64_t count = 0;
      bool lone = false;
      for (std::size_t i = 0; i < set.size(); ++i) {
        if (i > 0 && set[i] == set[i - 1]) continue;
        const bool ranked = ranks(set[i]) != ItemRanks::kUnique;
        count += ranked;
        lone |= !ranked;
      }
      start_[p] = count | (lone ? kLone : 0);
    }
  });
  std::uint64_t total = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint64_t count = start_[p] & kOffset;
    start_[p] = (start_[p] & kLone) | total;
    total += count;
  }
  start_[n] = total;
  ranks_.resize(total);
  ParallelTasks(threads, pieces, [&](std::size_t k) {
    for (std::size_t p = first(k); p < first(k + 1); ++p) {
      const ItemSpan set = table[p];
      R* const begin = ranks_.data() + (start_[p] & kOffset);
      R* out = begin;
      for (std::size_t i = 0; i < set.size(); ++i) {
        if (i > 0 && set[i] == set[i - 1]) continue;
        const Rank r = ranks(set[i]);
        if (r != ItemRanks::kUnique) *out++ = static_cast<R>(r);
      }
      std::sort(begin, out);
    }
  });
}

template class RankedSets<std::uint16_t>;
template class RankedSets<std::uint32_t>;

}  // namespace itemsort
