// Building the holder lists of a range of items: slices of the sets counted once, then filled.
#include "filter/internal/holder_lists.h"

#include <algorithm>

#include "core/threads.h"

namespace itemsort {
namespace {

// Runs take(r, p) for every wanted rank r in [low, high) of every set p of
// [begin, end), in order of p.
template <class R, class Take>
void EachEntry(const RankedSets<R>& sets, std::span<const std::uint8_t> wanted, Rank low, Rank high,
               std::size_t begin, std::size_t end, Take&& take) {
  for (std::size_t p = begin; p < end; ++p) {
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
                              std::size_t grain, std::size_t first)
    : ranks_(ranks),
      wanted_(wanted),
      rank_count_(ranks.size()),
      first_(first),
      slices_(std::max<std::size_t>(
          1, std::min(SlicesFor(threads, sets.size() - first, grain),
                      sets.RanksBefore(sets.size()) / (4 * rank_count_ + 1)))) {
  // The slices' counts are bounded by the sets' ranks, not by the sets: a
  // byte a set left inputs of many items on one slice (retail: 88k sets over
  // 16k ranks built their lists on one thread).
  assert(wanted.size() == rank_count_ && "one wanted flag per rank");
  assert(first <= sets.size() && "counts from past the table");
  if (slices_ == 1 && first == 0) return;
  counts_.assign(slices_ * rank_count_, 0);
  const auto high = static_cast<Rank>(rank_count_);
  ForEachSlice(threads, sets.size() - first, slices_,
               [&](std::size_t k, std::size_t begin, std::size_t end) {
                 std::uint32_t* const count = counts_.data() + k * rank_count_;
                 EachEntry(sets, wanted, 0, high, first + begin, first + end,
                           [&](Rank r, std::size_t) { ++count[r]; });
               });
}

template <class R>
HolderLists<R>::HolderLists(const RankedSets<R>& sets, const HolderCounts<R>& counts,
                            std::span<const std::uint8_t> wanted, Rank low, Rank high,
                            unsigned threads)
    : low_(low), start_(high - low + 1, 0) {
  assert(low <= high && high <= wanted.size() && "rank range outside the ranks");
  // Each slice writes its entries of a list where the entries of the slices
  // before it end: every list comes out ascending, and no two slices write to
  // one place.
  const Rank ranks_in_range = high - low;
  const std::size_t slices = counts.slices();
  // One slice fills through the list starts themselves, each moving on to
  // the next list's start, and shifts them back after: no cursors to hold.
  // A slice's cursors count from its lists' starts: 32 bits, as no list
  // holds more than every set.
  std::vector<std::uint32_t> next(slices > 1 ? slices * ranks_in_range : 0);
  std::uint64_t total = 0;  // a prefix sum over ranks, slice by slice within each
  for (Rank r = 0; r < ranks_in_range; ++r) {
    start_[r] = total;
    for (std::size_t k = 0; k < slices; ++k) {
      if (slices > 1) next[k * ranks_in_range + r] = static_cast<std::uint32_t>(total - start_[r]);
      total += counts(k, low + r);
    }
  }
  start_[ranks_in_range] = total;
  positions_ = std::make_unique_for_overwrite<std::uint32_t[]>(total);
  if (slices == 1) {
    EachEntry(sets, wanted, low, high, counts.first(), sets.size(), [&](Rank r, std::size_t p) {
      positions_[start_[r - low]++] = static_cast<std::uint32_t>(p);
    });
    for (Rank r = ranks_in_range; r > 0; --r) start_[r] = start_[r - 1];
    start_[0] = 0;
    start_[ranks_in_range] = total;
    return;
  }
  const std::size_t first = counts.first();
  ForEachSlice(
      threads, sets.size() - first, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
        std::uint32_t* const slice_next = next.data() + k * ranks_in_range;
        EachEntry(sets, wanted, low, high, first + begin, first + end, [&](Rank r, std::size_t p) {
          positions_[start_[r - low] + slice_next[r - low]++] = static_cast<std::uint32_t>(p);
        });
      });
}

template class HolderCounts<std::uint16_t>;
template class HolderCounts<std::uint32_t>;
template class HolderLists<std::uint16_t>;
template class HolderLists<std::uint32_t>;

}  // namespace itemsort
