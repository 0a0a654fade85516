// Numbering the distinct items of a table 0, 1, 2, ... for per-item arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "item_table.h"

namespace itemsort {

/// Maps each distinct item of a table to a slot in [0, size()). Items of a
/// narrow range (the common case: small non-negative codes) go through a direct
/// array; others through an open-addressing hash table.
class ItemSlots {
 public:
  using Slot = std::uint32_t;

  explicit ItemSlots(const ItemTable& table);

  std::size_t size() const noexcept { return count_; }

  /// REQUIRES: `x` occurs in the table.
  Slot operator()(Item x) const noexcept {
    if (direct_) return slots_[static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(low_)];
    std::uint64_t i = Hash(x);
    while (keys_[i] != x) i = (i + 1) & mask_;
    return slots_[i];
  }

 private:
  std::uint64_t Hash(Item x) const noexcept {
    return (static_cast<std::uint32_t>(x) * 0x9E3779B97F4A7C15ull) >> shift_;
  }
  void Insert(Item x);
  void Grow();

  bool direct_ = false;
  Item low_ = 0;
  std::size_t count_ = 0;
  // Direct: slots_[x - low_]. Hashed: keys_[i] -> slots_[i], kFree marks free places.
  std::vector<Slot> slots_;
  std::vector<Item> keys_;
  std::vector<std::uint8_t> used_;
  std::uint64_t mask_ = 0;
  int shift_ = 64;
};

}  // namespace itemsort
