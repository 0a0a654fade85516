// Numbering the distinct items of a table 0, 1, 2, ... for per-item arrays.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "item_set.h"

namespace itemsort {

/// Maps each distinct item of an array to a slot. Items of a narrow range (the
/// common case: small non-negative codes) go through a direct array no larger
/// than half the item count; others through an open-addressing hash table of
/// about 12 bytes per distinct item, keyed by a hash seeded per run so that no
/// input can choose items that collide.
class ItemSlots {
 public:
  using Slot = std::uint32_t;
  /// Marks a free place; never a slot.
  static constexpr Slot kFree = std::numeric_limits<Slot>::max();

  /// Slots 0, 1, ...: in ascending order of the items for a narrow range,
  /// else in order of first appearance. On at most `threads` threads, in
  /// pieces of at least `grain` items.
  ItemSlots(std::span<const Item> items, std::uint64_t seed, unsigned threads = 1,
            std::size_t grain = 1);

  /// How many distinct items there are.
  std::size_t size() const noexcept { return count_; }

  /// REQUIRES: `x` occurs in the items.
  Slot operator()(Item x) const noexcept {
    if (direct_) return direct_slots_[static_cast<std::uint32_t>(x) - low_];
    std::uint64_t i = Hash(x);
    while (keys_[i] != x || values_[i] == kFree) i = (i + 1) & mask_;
    return values_[i];
  }

  /// Gives every item the value `to[s]` in place of its slot s, so that one
  /// lookup yields a numbering of the caller's choice.
  /// REQUIRES: to.size() == size(), and no value in `to` is kFree.
  void Renumber(std::span<const Slot> to);

 private:
  std::uint64_t Hash(Item x) const noexcept {
    return ((static_cast<std::uint32_t>(x) ^ salt_) * multiplier_) >> shift_;
  }
  Slot Insert(Item x);
  void Grow();

  bool direct_ = false;
  std::uint32_t low_ = 0;
  std::size_t count_ = 0;
  std::vector<Slot> direct_slots_;  // direct: slot of low_ + k at k
  // Hashed: keys_[i] -> values_[i], kFree marks a free place.
  std::vector<Item> keys_;
  std::vector<Slot> values_;
  std::uint64_t mask_ = 0;
  int shift_ = 64;
  std::uint64_t multiplier_ = 1;
  std::uint32_t salt_ = 0;
};

}  // namespace itemsort
