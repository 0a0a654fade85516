// Numbering the distinct items of a chunk by how many of its sets hold them, rarest first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/item_set.h"

namespace itemsort {

/// Maps each distinct item of a list to a number, 0 for the item fewest
/// entries of the list are, and answers for any other item that it has none,
/// so that sets from elsewhere can be looked at through it. Items of a narrow
/// range go through a direct array, others through an open-addressing hash
/// table keyed by a seed of the caller's.
class ItemNumbers {
 public:
  using Number = std::uint32_t;
  static constexpr Number kNone = ~Number{0};

  /// Numbers the items of `items` (an item occurring k times counts k).
  /// REQUIRES: fewer than 2^32 - 1 distinct items.
  ItemNumbers(std::span<const Item> items, std::uint64_t seed);

  /// How many distinct items there are.
  std::size_t size() const noexcept { return count_; }

  /// The number of `x`, or kNone when the list does not hold it.
  Number operator()(Item x) const noexcept {
    const std::uint32_t offset = static_cast<std::uint32_t>(x) - low_;
    if (direct_) return offset < direct_numbers_.size() ? direct_numbers_[offset] : kNone;
    std::uint64_t i = Hash(x);
    while (numbers_[i] != kNone && keys_[i] != x) i = (i + 1) & mask_;
    return numbers_[i];
  }

 private:
  std::uint64_t Hash(Item x) const noexcept {
    return ((static_cast<std::uint32_t>(x) ^ salt_) * multiplier_) >> shift_;
  }
  // Gives each distinct item a provisional number, counting its entries.
  void Count(std::span<const Item> items);
  Number& Place(Item x);
  void Grow();
  // Renumbers by ascending count.
  void RankByCount();

  bool direct_ = false;
  std::uint32_t low_ = 0;
  std::size_t count_ = 0;
  std::vector<Number> direct_numbers_;  // direct: the number of low_ + k at k
  std::vector<Item> keys_;              // hashed: keys_[i] -> numbers_[i], kNone marks a free place
  std::vector<Number> numbers_;
  std::uint64_t mask_ = 0;
  int shift_ = 64;
  std::uint64_t multiplier_ = 1;
  std::uint32_t salt_ = 0;
  std::vector<std::uint64_t> counts_;  // per provisional number, while counting
};

}  // namespace itemsort
