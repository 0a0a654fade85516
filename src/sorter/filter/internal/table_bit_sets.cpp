// The table's bit sets: filled in slices of whole words, then ANDed per lookup.
#include "filter/internal/table_bit_sets.h"

#include <algorithm>
#include <memory>

#include "core/threads.h"
#include "filter/internal/bit_and.h"

namespace itemsort {
template <class R>
TableBitSets<R>::TableBitSets(const RankedSets<R>& sets, std::size_t ranks, std::size_t positions,
                              unsigned threads, std::size_t grain)
    : words_((positions + 63) / 64),
      size_(ranks * words_),
      bits_(std::make_unique_for_overwrite<std::uint64_t[]>(size_)) {
  assert(positions <= sets.size() && "positions past the table");
  // A slice of whole words, so that no two slices write to one word; each
  // clears its own words of every bit set first, so that the pages are
  // first touched in parallel too. A bit is written per item, so a slice
  // spans about eight grains' worth of items (the sets lie back to back in
  // table order): the front's few huge sets too are cut into slices.
  const std::uint64_t items = sets.RanksBefore(positions);
  const std::uint64_t items_per_word = items / std::max<std::size_t>(words_, 1) + 1;
  const std::size_t slices =
      SlicesFor(threads, words_, std::max<std::uint64_t>(1, grain * 8 / items_per_word));
  ForEachSlice(threads, words_, slices, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t r = 0; r < ranks; ++r) {
      std::fill(bits_.get() + r * words_ + begin, bits_.get() + r * words_ + end, 0);
    }
    const std::size_t last = std::min(positions, 64 * end);
    for (std::size_t p = 64 * begin; p < last; ++p) {
      for (const R r : sets[p]) {
        assert(r < ranks && "rank outside the bit sets");
        bits_[std::size_t{r} * words_ + p / 64] |= std::uint64_t{1} << (p % 64);
      }
    }
  });
}

template <class R>
bool TableBitSets<R>::HeldBelow(std::span<const R> set, std::uint32_t bound) const noexcept {
  assert(!set.empty() && bound <= 64 * words_ && "a lookup of no items, or past the table");
  return AndIsNotZero(
      set.size(), [&](std::size_t k) { return bits_.get() + std::size_t{set[k]} * words_; }, bound);
}

template class TableBitSets<std::uint16_t>;
template class TableBitSets<std::uint32_t>;

}  // namespace itemsort
