// All item sets of a run in one flat array, with the extent of each set.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/item_set.h"
#include "core/pod_array.h"

namespace itemsort {

/// Where one set's items lie in `ItemTable::items`, in 8 bytes: the offset of
/// its first item and its size, or for a giant set an escape that sends the
/// size to the table's side list. Millions of tiny lines cost 8 bytes each.
struct Extent {
  std::uint64_t packed;

  static constexpr unsigned kSizeBits = 24;
  static constexpr std::uint64_t kEscape = (std::uint64_t{1} << kSizeBits) - 1;
  /// The first offset that no longer fits: 2^40 items, 4 TiB of them.
  static constexpr std::uint64_t kEndOfOffsets = std::uint64_t{1} << (64 - kSizeBits);

  /// The extent of a set that is no giant.
  /// REQUIRES: begin < kEndOfOffsets, size < kEscape.
  static constexpr Extent Of(std::uint64_t begin, std::uint64_t size) noexcept {
    assert(begin < kEndOfOffsets && "offset beyond 2^40 items");
    assert(size < kEscape && "a giant's size belongs in the side list");
    return {begin << kSizeBits | size};
  }
  /// The same extent `offset` items further on.
  /// REQUIRES: begin() + offset < kEndOfOffsets.
  constexpr Extent Moved(std::uint64_t offset) const noexcept {
    assert(offset < kEndOfOffsets - begin() && "moved offset beyond 2^40 items");
    return {packed + (offset << kSizeBits)};
  }

  constexpr std::uint64_t begin() const noexcept { return packed >> kSizeBits; }
  constexpr std::uint64_t size_field() const noexcept { return packed & kEscape; }
};

/// Every set back to back in one array: one allocation for millions of sets
/// instead of one per set. Reordering the sets moves only the extents.
class ItemTable {
 public:
  /// Sets of kGiantSize items or more keep their size in the side list.
  static constexpr std::uint64_t kGiantSize = Extent::kEscape;

  ItemTable() = default;
  /// A table whose giant sets begin at `giant_size` items, so that tests reach
  /// the side list with small sets.
  /// REQUIRES: 1 <= giant_size <= kGiantSize.
  explicit ItemTable(std::uint64_t giant_size) : giant_size_(giant_size) {
    assert(giant_size >= 1 && giant_size <= kGiantSize && "giant size out of range");
  }

  PodArray<Item> items;
  PodArray<Extent> sets;

  std::size_t size() const noexcept { return sets.size(); }
  ItemSpan operator[](std::size_t i) const noexcept {
    return {items.data() + sets[i].begin(), static_cast<std::size_t>(SizeOf(sets[i]))};
  }

  bool IsGiant(std::uint64_t size) const noexcept { return size >= giant_size_; }

  /// The extent of `size` items from `begin`; a giant is entered in the side
  /// list, so giants must be made in the order of their offsets.
  /// Throws std::bad_alloc when the offset does not fit.
  Extent MakeExtent(std::uint64_t begin, std::uint64_t size) {
    if (begin >= Extent::kEndOfOffsets) throw std::bad_alloc();
    if (!IsGiant(size)) return Extent::Of(begin, size);
    assert((giants_.empty() || giants_.back().first < begin) && "giants out of offset order");
    giants_.emplace_back(begin, size);
    return {begin << Extent::kSizeBits | Extent::kEscape};
  }

  /// Appends the set of the items from `begin` to the end of `items`.
  void AddSet(std::uint64_t begin) { sets.push_back(MakeExtent(begin, items.size() - begin)); }

  std::uint64_t SizeOf(Extent e) const noexcept {
    const std::uint64_t field = e.size_field();
    if (field != Extent::kEscape) return field;
    // Only a giant has the escape, since giants start at or below it; giants
    // are never empty, so no two share an offset.
    const auto it = std::lower_bound(giants_.begin(), giants_.end(),
                                     std::pair<std::uint64_t, std::uint64_t>{e.begin(), 0});
    assert(it != giants_.end() && it->first == e.begin() && "escape without a giant");
    return it->second;
  }

 private:
  std::uint64_t giant_size_ = kGiantSize;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> giants_;  // (begin, size) by begin
};

/// The smallest and the largest item of a table, both included.
using ItemBounds = std::pair<Item, Item>;

/// The bounds of the table's items ({0, 0} when it has none).
inline ItemBounds ItemRange(const ItemTable& table) noexcept {
  if (table.items.empty()) return {0, 0};
  Item low = table.items[0], high = low;
  for (Item x : table.items) {  // a plain loop: the compiler vectorises it
    low = x < low ? x : low;
    high = x > high ? x : high;
  }
  return {low, high};
}

/// True when every item of `table` lies within `range`: the check behind the
/// stages' REQUIRES that `range` be the table's ItemRange.
inline bool CoversItems(ItemBounds range, const ItemTable& table) noexcept {
  const ItemBounds actual = ItemRange(table);
  return table.items.empty() || (range.first <= actual.first && actual.second <= range.second);
}

}  // namespace itemsort
