// Ordering sets whose codes fit in eight bytes by those bytes alone, without their extents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/item_table.h"

namespace itemsort {

/// The sets of a table that OrderSets sets apart: [first, end) of
/// `table.sets` hold their coded heads (CodedHead) in place of extents, by
/// size, largest first. A set whose codes fit in its head is known by the head
/// alone, and identical sets may trade places, so these sets are sorted as
/// bare heads (8 bytes each where a keyed extent takes 16) and their codes
/// written back in order, behind the others' codes.
struct SmallSets {
  struct SizeClass {
    std::uint64_t size;
    std::size_t begin, end;
  };
  std::size_t first = 0;       ///< the sets before it are left as extents
  std::uint64_t items_at = 0;  ///< where their codes go back, in items
  std::vector<SizeClass> classes;
};

/// Sets the small sets of `table.sets[0, n)` apart when they are at least
/// half of them: the others move to the front in their order, with their codes
/// moved down to the front of the codes. Leaves the table alone (first == n)
/// when the sets are fewer, or when any is a giant, or when their items are not
/// laid out one after another in the sets' order, as the reader lays them.
/// REQUIRES: the items are coded with `code_width` (EncodeItems), and none of
/// the n sets is empty.
SmallSets SetSmallSetsApart(ItemTable& table, std::size_t n, unsigned code_width, unsigned threads,
                            std::size_t grain);

/// Sorts the heads of each size class, largest first; throws std::bad_alloc.
void SortSmallSets(ItemTable& table, const SmallSets& small, unsigned threads, std::size_t grain);

/// Writes the heads' codes back from `small.items_at` on and turns the heads
/// into extents again.
void PlaceSmallSets(ItemTable& table, const SmallSets& small, unsigned code_width, unsigned threads,
                    std::size_t grain) noexcept;

}  // namespace itemsort
