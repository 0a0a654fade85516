// The table's sets as ascending ranks of their distinct items, in table order.
#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

#include "filter/internal/big_buffer.h"
#include "filter/internal/item_ranks.h"
#include "filter/internal/set_copy.h"

namespace itemsort {

/// Every set of a table as the ascending ranks of its distinct ranked items,
/// all of them back to back in table order, so that the filter reads sets in
/// order as a stream, finds a set's rarest items at its front, and compares
/// sets by rank alone. `R` is the narrowest type that holds every rank.
template <class R>
class RankedSets {
 public:
  /// Turns `copy` into ranks in place, on at most `threads` threads, in
  /// slices of at least `grain` sets.
  /// REQUIRES: every rank fits R; `ranks` was made from `copy`.
  RankedSets(SetCopy&& copy, const ItemRanks& ranks, unsigned threads, std::size_t grain);

  std::size_t size() const noexcept { return start_.size() - 1; }

  /// The ranks of the set at position `p`, ascending.
  std::span<const R> operator[](std::size_t p) const noexcept {
    assert(p < size() && "no set at this position");
    const std::uint64_t b = start_[p] & kOffset, e = start_[p + 1] & kOffset;
    return {ranks() + b, static_cast<std::size_t>(e - b)};
  }

  /// How many ranks the sets before position `p` hold together.
  /// REQUIRES: p <= size().
  std::uint64_t RanksBefore(std::size_t p) const noexcept {
    assert(p <= size() && "no set at this position");
    return start_[p] & kOffset;
  }

  /// True when the set at `p` holds a lone item (one that no other set
  /// holds), so no set can hold it.
  bool HasLoneItem(std::size_t p) const noexcept { return start_[p] & kLone; }

  /// Asks for the place of set `p` (first) and then for its ranks (once the
  /// place has arrived), so that a scattered walk over sets need not wait.
  void PrefetchPlace(std::size_t p) const noexcept { __builtin_prefetch(&start_[p]); }
  void PrefetchRanks(std::size_t p) const noexcept {
    __builtin_prefetch(ranks() + (start_[p] & kOffset));
  }

 private:
  static constexpr std::uint64_t kLone = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kShrunk = std::uint64_t{1} << 62;
  static constexpr std::uint64_t kOffset = kShrunk - 1;
  const R* ranks() const noexcept { return reinterpret_cast<const R*>(buffer_.data()); }
  // Each set in its own place: its distinct ranked items as sorted 32-bit ranks.
  void RankEachSet(const ItemRanks& ranks, unsigned threads, std::size_t grain);
  // How many ranks the set at `p` keeps, once ranked in its own place.
  std::uint32_t RankCount(std::size_t p) const noexcept;
  // Moves the ranked sets [first, last) to `written` on, narrowed to R, in
  // `slices` slices in parallel; `written` moves past them.
  void MoveSets(std::size_t first, std::size_t last, std::size_t slices, unsigned threads,
                std::uint64_t& written);
  // All sets moved to the front, compacted, the freed tail given back.
  void Compact(unsigned threads, std::size_t grain);

  std::vector<std::uint64_t> start_;  // offset of each set; the top bit is HasLoneItem
  BigBuffer buffer_;
};

extern template class RankedSets<std::uint16_t>;
extern template class RankedSets<std::uint32_t>;

}  // namespace itemsort
