// For tables over few items: every subset of them, with the first set that holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "filter/internal/ranked_sets.h"

namespace itemsort {

/// Every subset of a table's ranked items as a bit mask, with the first
/// position of a set whose ranked items include it. Built in about
/// 2^items * items steps however many sets there are, it answers each lookup
/// in one read: the answer for tables over so few items that their sets,
/// many alike, would make lookups through holder lists quadratic.
template <class R>
class SupersetTable {
 public:
  /// The most ranked items a table may have.
  static constexpr std::size_t kMostItems = 24;

  /// True when a table of `items` ranked items, `all_items` items in all,
  /// is worth one: few items, and its 4 bytes a mask no more than a quarter
  /// of the items' own space (beyond that, a bit per mask does the work in
  /// one pass on one thread).
  static bool Suits(std::size_t items, std::size_t all_items) noexcept {
    return items <= kMostItems &&
           (std::size_t{4} << items) <= std::max<std::size_t>(std::size_t{1} << 18, all_items);
  }

  /// REQUIRES: Suits(items, ...), every rank of `sets` below `items`.
  SupersetTable(const RankedSets<R>& sets, std::size_t items, unsigned threads, std::size_t grain);

  /// The first position of a set whose ranked items include all of the set
  /// at `p`: p itself when no set before it does.
  std::uint32_t FirstHolder(std::size_t p) const noexcept { return first_[Mask(p)]; }

 private:
  std::uint32_t Mask(std::size_t p) const noexcept {
    std::uint32_t mask = 0;
    for (const R r : sets_[p]) mask |= std::uint32_t{1} << r;
    return mask;
  }

  const RankedSets<R>& sets_;
  std::vector<std::uint32_t> first_;  // by mask
};

extern template class SupersetTable<std::uint16_t>;
extern template class SupersetTable<std::uint32_t>;

}  // namespace itemsort
