// Building the holder lists of a range of items, each share of it in one pass over the sets.
#include "holder_lists.h"

#include <algorithm>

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
  // Each piece fills the lists of its own share of the ranks in one pass over
  // all sets, in order: its lists come out ascending, and no two pieces write
  // to one list.
  const std::size_t pieces = PiecesFor(threads, total, grain);
  const auto piece_low = [&](std::size_t k) {
    return static_cast<Rank>(
               std::lower_bound(start_.begin(), start_.end() - 1, total * k / pieces) -
               start_.begin()) +
           low;
  };
  ParallelTasks(threads, pieces, [&](std::size_t k) {
    const Rank from = piece_low(k), to = k + 1 == pieces ? high : piece_low(k + 1);
    if (from >= to) return;
    std::vector<std::uint64_t> cursor(start_.begin() + (from - low), start_.begin() + (to - low));
    for (std::size_t p = 0; p < sets.size(); ++p) {
      const std::span<const R> set = sets[p];
      if (set.empty() || set.back() < from) continue;
      for (auto it = std::lower_bound(set.begin(), set.end(), static_cast<R>(from));
           it != set.end() && *it < to; ++it) {
        if (wanted[*it]) positions_[cursor[*it - from]++] = static_cast<std::uint32_t>(p);
      }
    }
  });
}

template class HolderLists<std::uint16_t>;
template class HolderLists<std::uint32_t>;

}  // namespace itemsort
