// For inputs over few items: one bit set per ranked item over every position of the table.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "filter/internal/ranked_sets.h"

namespace itemsort {

/// Bit p of item r's bit set is 1 when the set at position p holds r. A
/// lookup is then the AND of its items' bit sets below its bound, with no
/// holder list: for tables over few items, whose groups are so many and
/// their holders so alike that passing the holders of each group costs more.
template <class R>
class TableBitSets {
 public:
  /// True when the bit sets of `ranks` items over `sets` positions take no
  /// more bytes than `budget`.
  static bool Fit(std::size_t ranks, std::size_t sets, std::uint64_t budget) noexcept {
    return std::uint64_t{ranks} * ((sets + 63) / 64) * 8 <= budget;
  }

  /// The bit sets over the positions [0, positions) of `sets`.
  /// REQUIRES: every rank of `sets` below `ranks`; positions <= sets.size().
  TableBitSets(const RankedSets<R>& sets, std::size_t ranks, std::size_t positions,
               unsigned threads, std::size_t grain);

  /// True when some set at a position below `bound` holds every rank of `set`.
  /// REQUIRES: `set` is ascending and not empty, bound <= positions.
  bool HeldBelow(std::span<const R> set, std::uint32_t bound) const noexcept;

  /// The words of the bit set of rank `r`: bit p % 64 of word p / 64 for position p.
  /// REQUIRES: r below the ranks the bit sets were made for.
  const std::uint64_t* Row(std::size_t r) const noexcept {
    assert((r + 1) * words_ <= size_ && "rank outside the bit sets");
    return bits_.get() + r * words_;
  }

 private:
  std::size_t words_;                      // per bit set
  std::size_t size_;                       // words of all bit sets
  std::unique_ptr<std::uint64_t[]> bits_;  // item-major
};

extern template class TableBitSets<std::uint16_t>;
extern template class TableBitSets<std::uint32_t>;

}  // namespace itemsort
