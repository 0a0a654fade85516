// Building the holder lists of a range of items: pieces of the sets counted once, then filled.
#include "filter/internal/holder_lists.h"

#include <algorithm>

#include "core/threads.h"

namespace itemsort {
namespace {

// Runs take(r, p) for every wanted rank r in [low, high) of every set p of
// piece k out of `pieces`, in order of p.
template <class R, class Take>
void EachEntry(const RankedSets<R>& sets, std::span<const std::uint8_t> wanted, Rank low, Rank high,
               std::size_t k, std::size_t pieces, Take&& take) {
  const std::size_t n = sets.size();
  for (std::size_t p = n * k / pieces; p < n * (k + 1) / pieces; ++p) {
    const std::span<const R> set = sets[p];
    if (set.empty() || set.back() < low) continue;
    for (auto it = std::lower_bound(set.begin(), set.end(), static_cast<R>(low));
         it != set.end() && *it < high; ++it) {
      if (wanted[*it]) take(static_cast<Rank>(*it), p);
    }
  }
}

}  // namespace

template <class R>
HolderCounts<R>::HolderCounts(const RankedSets<R>& sets, const ItemRanks& ranks,
                              std::span<const std::uint8_t> wanted, unsigned threads,
                              std::size_t grain)
    : ranks_(ranks),
      wanted_(wanted),
      width_(ranks.size()),
      pieces_(std::max<std::size_t>(
          1, std::min(PiecesFor(threads, sets.size(), grain), sets.size() / (4 * width_ + 1)))) {
  if (pieces_ == 1) return;
  counts_.assign(pieces_ * width_, 0);
  const auto high = static_cast<Rank>(width_);
  ParallelTasks(threads, pieces_, [&](std::size_t k) {
    std::uint32_t* const count = counts_.data() + k * width_;
    EachEntry(sets, wanted, 0, high, k, pieces_, [&](Rank r, std::size_t) { ++count[r]; });
  });
}

template <class R>
HolderLists<R>::HolderLists(const RankedSets<R>& sets, const HolderCounts<R>& counts,
                            std::span<const std::uint8_t> wanted, Rank low, Rank high,
                            unsigned threads)
    : low_(low), start_(high - low + 1, 0) {
  // Each piece writes its entries of a list where the entries of the pieces
  // before it end: every list comes out ascending, and no two pieces write to
  // one place.
  const Rank width = high - low;
  const std::size_t pieces = counts.pieces();
  // One piece fills through the list starts themselves, each moving on to
  // the next list's start, and shifts them back after: no cursors to hold.
  // A piece's cursors count from its lists' starts: 32 bits, as no list
  // holds more than every set.
  std::vector<std::uint32_t> cursor(pieces > 1 ? pieces * width : 0);
  std::uint64_t total = 0;
  for (Rank r = 0; r < width; ++r) {
    start_[r] = total;
    for (std::size_t k = 0; k < pieces; ++k) {
      if (pieces > 1) cursor[k * width + r] = static_cast<std::uint32_t>(total - start_[r]);
      total += counts(k, low + r);
    }
  }
  start_[width] = total;
  positions_ = std::make_unique_for_overwrite<std::uint32_t[]>(total);
  if (pieces == 1) {
    EachEntry(sets, wanted, low, high, 0, 1, [&](Rank r, std::size_t p) {
      positions_[start_[r - low]++] = static_cast<std::uint32_t>(p);
    });
    for (Rank r = width; r > 0; --r) start_[r] = start_[r - 1];
    start_[0] = 0;
    start_[width] = total;
    return;
  }
  ParallelTasks(threads, pieces, [&](std::size_t k) {
    std::uint32_t* const next = cursor.data() + k * width;
    EachEntry(sets, wanted, low, high, k, pieces, [&](Rank r, std::size_t p) {
      positions_[start_[r - low] + next[r - low]++] = static_cast<std::uint32_t>(p);
    });
  });
}

template class HolderCounts<std::uint16_t>;
template class HolderCounts<std::uint32_t>;
template class HolderLists<std::uint16_t>;
template class HolderLists<std::uint32_t>;

}  // namespace itemsort
