// Ranking the items of a table by how many sets hold them, rarest first.
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "filter/internal/item_slots.h"
#include "filter/internal/set_copy.h"

namespace itemsort {

/// An item's place among the items held by two sets or more, by ascending
/// count of holders: the rarest item of a set is the one of least rank.
using Rank = std::uint32_t;

/// Ranks every item of the sets of a table. A lone item (one set alone holds
/// it) gets no rank: no other set can hold that set.
class ItemRanks {
 public:
  /// The value of a lone item: one that one set alone holds.
  static constexpr Rank kLone = std::numeric_limits<Rank>::max() - 1;

  /// Counts on at most `threads` threads, in slices of `grain` sets or more.
  /// REQUIRES: fewer than 2^32 - 1 sets, each ascending; every item in
  /// `range` (the table's ItemRange).
  ItemRanks(const SetCopy& sets, ItemBounds range, std::uint64_t seed, unsigned threads,
            std::size_t grain);

  /// How many items have a rank.
  std::size_t size() const noexcept { return holders_.size(); }

  /// The rank of `x`, or kLone. REQUIRES: `x` occurs in the sets.
  Rank operator()(Item x) const noexcept {
    const Rank r = slots_(x);
    return r == ItemSlots::kFree ? kLone : r;  // screened out: it occurs once
  }

  /// How many sets hold the item of rank `r`; ascending with r.
  std::uint32_t Holders(Rank r) const noexcept {
    assert(r < size() && "no such rank");
    return holders_[r];
  }

  /// The first position in the table of a set holding the item of rank `r`.
  std::uint32_t FirstHolder(Rank r) const noexcept {
    assert(r < size() && "no such rank");
    return first_[r];
  }

 private:
  ItemSlots slots_;
  std::vector<std::uint32_t> holders_;
  std::vector<std::uint32_t> first_;
};

}  // namespace itemsort
