// The table's sets copied in table order, so that passes over them read memory in order.
#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

#include "core/item_table.h"
#include "filter/internal/big_buffer.h"

namespace itemsort {

template <class R>
class RankedSets;

/// The items of every set of a table, in table order, back to back. The table
/// keeps its items in reading order and its sets in sorted order, so a pass
/// over its sets in order jumps about; over the copy it streams. The copy is
/// later turned into ranks in place (RankedSets). A table whose items already
/// lie in table order, back to back, is read where it is until then.
class SetCopy {
 public:
  /// Copies on at most `threads` threads, unless the table's items lie in
  /// table order. REQUIRES: the table outlives the copy, unchanged.
  SetCopy(const ItemTable& table, unsigned threads, std::size_t grain);

  /// Copies the items into a buffer of the copy's own, if they are still
  /// read in the table.
  void Own(unsigned threads, std::size_t grain);

  std::size_t size() const noexcept { return start_.size() - 1; }

  ItemSpan operator[](std::size_t p) const noexcept {
    return {items() + start_[p], static_cast<std::size_t>(start_[p + 1] - start_[p])};
  }

  /// How many items the sets [begin, end) hold together.
  std::size_t ItemsOf(std::size_t begin, std::size_t end) const noexcept {
    return static_cast<std::size_t>(start_[end] - start_[begin]);
  }

  /// Forgets the sets from position `n` on (their items stay allocated until
  /// the copy is ranked). REQUIRES: n <= size().
  void KeepFirst(std::size_t n) noexcept {
    assert(n <= size() && "more sets kept than copied");
    start_.resize(n + 1);
  }

  /// Every item of every set.
  std::span<const Item> all() const noexcept {
    return {items(), static_cast<std::size_t>(start_.back())};
  }

 private:
  template <class R>
  friend class RankedSets;
  const Item* items() const noexcept {
    return in_table_ ? in_table_ : reinterpret_cast<const Item*>(buffer_.data());
  }

  std::vector<std::uint64_t> start_;
  BigBuffer buffer_;
  const Item* in_table_ = nullptr;  // the items where the table keeps them, until owned
};

}  // namespace itemsort
