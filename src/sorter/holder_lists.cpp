// Building the holder lists of a range of items: sized from the holder counts, filled in one pass.
#include "holder_lists.h"

#include <algorithm>
#include <atomic>

#include "threads.h"

namespace itemsort {

template <class R>
HolderLists<R>::HolderLists(const RankedSets<R>& sets, const ItemRanks& ranks,
                            std::span<const std::uint8_t> wanted, Rank low, Rank high,
                            unsigned threads, std::size_t grain)
    : low_(low), start_(high - low + 1, 0) {
  std::uint64_t total = 0;
  for (Rank r = low; r < high; ++r) {
    start_[r - low] = total;
    if (wanted[r]) total += ranks.Holders(r);
  }
  start_[high - low] = total;
  positions_.resize(total);
  std::vector<std::uint64_t> cursor(start_.begin(), start_.end() - 1);
  const std::size_t n = sets.size();
  const std::size_t pieces = PiecesFor(threads, n, grain);
  // One piece walks the sets in order, so its lists come out ascending; on
  // several, places are taken atomically and each list is sorted afterwards.
  ParallelTasks(threads, pieces, [&](std::size_t k) {
    for (std::size_t p = n * k / pieces; p < n * (k + 1) / pieces; ++p) {
      const std::span<const R> set = sets[p];
      for (auto it = std::lower_bound(set.begin(), set.end(), low); it != set.end() && *it < high;
           ++it) {
        if (!wanted[*it]) continue;
        std::uint64_t& c = cursor[*it - low];
        const std::uint64_t at =
            pieces == 1 ? c++
                        : std::atomic_ref<std::uint64_t>(c).fetch_add(1, std::memory_order_relaxed);
        positions_[at] = static_cast<std::uint32_t>(p);
      }
    }
  });
  if (pieces == 1) return;
  const std::size_t parts = PiecesFor(threads, total, grain);
  ParallelTasks(threads, parts, [&](std::size_t k) {
    // The lists that begin in this part's share of the entries.
    const std::uint64_t from = total * k / parts, to = total * (k + 1) / parts;
    auto r = std::lower_bound(start_.begin(), start_.end() - 1, from);
    for (; r != start_.end() - 1 && *r < to; ++r) {
      std::sort(positions_.begin() + static_cast<std::ptrdiff_t>(r[0]),
                positions_.begin() + static_cast<std::ptrdiff_t>(r[1]));
    }
  });
}

template class HolderLists<std::uint16_t>;
template class HolderLists<std::uint32_t>;

}  // namespace itemsort
