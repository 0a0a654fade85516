// Building the holder lists of a range of items: pieces of the sets counted, then filled.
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
  // Pieces of the sets, each passed twice: once to count its entries of
  // every list, once to write them where the counts of the pieces before it
  // end. Every list comes out ascending, and no two pieces write to one
  // place. The per-piece cursors are kept to a quarter of the lists' entries.
  const Rank width = high - low;
  const std::size_t n = sets.size();
  const std::size_t pieces =
      std::max<std::size_t>(1, std::min<std::uint64_t>(PiecesFor(threads, n, grain),
                                                       total / (4 * std::uint64_t{width} + 1)));
  std::vector<std::uint64_t> cursor(pieces * width, 0);
  const auto each_entry = [&](std::size_t k, auto&& take) {
    for (std::size_t p = n * k / pieces; p < n * (k + 1) / pieces; ++p) {
      const std::span<const R> set = sets[p];
      if (set.empty() || set.back() < low) continue;
      for (auto it = std::lower_bound(set.begin(), set.end(), static_cast<R>(low));
           it != set.end() && *it < high; ++it) {
        if (wanted[*it]) take(*it - low, p);
      }
    }
  };
  // One piece needs no count: its lists' lengths are the holder counts.
  if (pieces > 1) {
    ParallelTasks(threads, pieces, [&](std::size_t k) {
      std::uint64_t* const count = cursor.data() + k * width;
      each_entry(k, [&](Rank r, std::size_t) { ++count[r]; });
    });
  } else {
    for (Rank r = 0; r < width; ++r) cursor[r] = start_[r + 1] - start_[r];
  }
  for (Rank r = 0; r < width; ++r) {
    std::uint64_t at = start_[r];
    for (std::size_t k = 0; k < pieces; ++k) {
      const std::uint64_t count = cursor[k * width + r];
      cursor[k * width + r] = at;
      at += count;
    }
  }
  ParallelTasks(threads, pieces, [&](std::size_t k) {
    std::uint64_t* const next = cursor.data() + k * width;
    each_entry(
        k, [&](Rank r, std::size_t p) { positions_[next[r]++] = static_cast<std::uint32_t>(p); });
  });
}

template class HolderLists<std::uint16_t>;
template class HolderLists<std::uint32_t>;

}  // namespace itemsort
