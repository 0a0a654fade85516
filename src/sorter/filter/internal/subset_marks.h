// For tables over few items: a bit per subset of them, set once some set so far holds it.
#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

namespace itemsort {

/// A bit per subset of up to kMostItems items, each a bit mask: marked once
/// a set holding all its items has been added. Adding a set marks its mask
/// and every subset not yet marked, and a subset already marked has all its
/// own subsets marked, so the walk stops there: however many sets are added,
/// each mask is marked once, in about 2^items * items steps in all, in 2^items
/// bits. Sets taken in table order, each lookup asked before the sets at
/// and after its bound are added, answers every lookup of a table over few
/// items in a pass, in an eighth of a byte a mask.
class SubsetMarks {
 public:
  static constexpr std::size_t kMostItems = 26;

  /// REQUIRES: items <= kMostItems.
  explicit SubsetMarks(std::size_t items) : bits_(((std::size_t{1} << items) + 63) / 64, 0) {
    assert(items <= kMostItems && "too many items for a bit per subset");
  }

  /// True when a set added so far holds every item of `mask`.
  bool Marked(std::uint32_t mask) const noexcept { return bits_[mask / 64] >> (mask % 64) & 1; }

  /// Adds a set of the items of `mask`: it and its subsets are marked.
  void Add(std::uint32_t mask);

 private:
  void Mark(std::uint32_t mask) noexcept { bits_[mask / 64] |= std::uint64_t{1} << (mask % 64); }

  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> to_visit_;  // marked masks whose subsets are still to be marked
};

/// The mask of a set's ranks, each below SubsetMarks::kMostItems.
template <class R>
std::uint32_t MaskOf(std::span<const R> ranks) noexcept {
  std::uint32_t mask = 0;
  for (const R r : ranks) mask |= std::uint32_t{1} << r;
  return mask;
}

}  // namespace itemsort
