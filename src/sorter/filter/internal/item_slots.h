// Numbering the distinct items of a table 0, 1, 2, ... for per-item arrays.
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/item_set.h"
#include "core/item_table.h"

namespace itemsort {

/// Maps each distinct item of an array to a slot. Items of a narrow range (the
/// common case: small non-negative codes) go through a direct array no larger
/// than the item count; others through an open-addressing hash table of
/// about 12 bytes per distinct item, keyed by a hash seeded per run so that no
/// input can choose items that collide.
class ItemSlots {
 public:
  using Slot = std::uint32_t;
  /// Marks a free place; never a slot.
  static constexpr Slot kFree = std::numeric_limits<Slot>::max();

  /// Slots 0, 1, ...: in ascending order of the items for a narrow range,
  /// else in order of first appearance. On at most `threads` threads, in
  /// slices of at least `grain` items.
  /// REQUIRES: every item lies in `range` (low and high inclusive).
  ItemSlots(std::span<const Item> items, ItemBounds range, std::uint64_t seed, unsigned threads = 1,
            std::size_t grain = 1);

  /// How many distinct items there are.
  std::size_t size() const noexcept { return count_; }

  /// The slot of `x`, or kFree for an item known to occur once: items spread
  /// over a wide range are screened, and only those that may occur twice get
  /// a slot. REQUIRES: `x` occurs in the items.
  Slot operator()(Item x) const noexcept {
    if (direct_) {
      const std::uint32_t offset = static_cast<std::uint32_t>(x) - low_;
      assert(offset < direct_slots_.size() && "the item lies outside the items' range");
      return direct_slots_[offset];
    }
    if (!again_.empty() && !MayRepeat(x)) return kFree;
    // The table always has a free place, so the probe ends.
    std::uint64_t i = Hash(x);
    while (values_[i] != kFree && keys_[i] != x) i = (i + 1) & mask_;
    assert(values_[i] != kFree && "the item does not occur in the items");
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
  void FillDirect(std::span<const Item> items, unsigned threads, std::size_t slices);
  void BuildScreen(std::span<const Item> items);
  void FillHashed(std::span<const Item> items, std::uint64_t seed);
  Slot Insert(Item x);
  void Grow();
  // The screen's place of an item, keyed apart from the hash table's.
  std::uint64_t ScreenPlace(Item x) const noexcept {
    return ((static_cast<std::uint32_t>(x) ^ ~salt_) * ((multiplier_ ^ kScreenKey) | 1)) >>
           screen_shift_;
  }
  bool MayRepeat(Item x) const noexcept {
    const std::uint64_t place = ScreenPlace(x);
    return (again_[place >> 6] >> (place & 63)) & 1;
  }

  // Fewer items than this are not screened: their table is small anyway.
  static constexpr std::size_t kFewestScreened = std::size_t{1} << 16;
  static constexpr std::uint64_t kScreenKey = 0x9E3779B97F4A7C15ull;

  bool direct_ = false;
  std::uint32_t low_ = 0;
  std::size_t count_ = 0;
  std::vector<Slot> direct_slots_;  // direct: slot of low_ + k at k
  // Hashed: keys_[i] -> values_[i], kFree marks a free place.
  std::vector<Item> keys_;
  std::vector<Slot> values_;
  std::uint64_t mask_ = 0;
  int shift_ = 64;
  std::vector<std::uint64_t> again_;  // screened: a bit per place hit twice
  int screen_shift_ = 64;
  std::uint64_t multiplier_ = 1;
  std::uint32_t salt_ = 0;
};

}  // namespace itemsort
