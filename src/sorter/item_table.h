// All item sets of a run in one flat array, with the extent of each set.
#pragma once

#include <cstdint>
#include <utility>

#include "item_set.h"
#include "pod_array.h"

namespace itemsort {

/// Where one set's items lie in `ItemTable::items`: [begin, begin + size).
struct Extent {
  std::uint64_t begin;
  std::uint64_t size;
};

/// Every set back to back in one array: one allocation for millions of sets
/// instead of one per set. Reordering the sets moves only the extents.
struct ItemTable {
  PodArray<Item> items;
  PodArray<Extent> sets;

  std::size_t size() const noexcept { return sets.size(); }
  ItemSpan operator[](std::size_t i) const noexcept {
    return {items.data() + sets[i].begin, static_cast<std::size_t>(sets[i].size)};
  }
};

/// The smallest and the largest item of a table ({0, 0} when it has none).
inline std::pair<Item, Item> ItemRange(const ItemTable& table) noexcept {
  if (table.items.empty()) return {0, 0};
  Item low = table.items[0], high = low;
  for (Item x : table.items) {  // a plain loop: the compiler vectorises it
    low = x < low ? x : low;
    high = x > high ? x : high;
  }
  return {low, high};
}

}  // namespace itemsort
