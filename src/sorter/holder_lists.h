// For a range of items, the positions of every set in the table that holds them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "item_ranks.h"
#include "ranked_sets.h"

namespace itemsort {

/// The positions, ascending, of the sets holding each wanted item of a range
/// of ranks: the candidate containers of the sets whose rarest item it is.
/// Items not wanted get no list, so frequent items that lead no lookup cost
/// nothing, and a range at a time bounds the space the lists take.
template <class R>
class HolderLists {
 public:
  /// Lists for the ranks r in [low, high) with wanted[r] != 0, on at most
  /// `threads` threads. REQUIRES: wanted.size() == ranks.size(), high <= ranks.size().
  HolderLists(const RankedSets<R>& sets, const ItemRanks& ranks,
              std::span<const std::uint8_t> wanted, Rank low, Rank high, unsigned threads,
              std::size_t grain);

  /// REQUIRES: r in [low, high) and wanted.
  std::span<const std::uint32_t> operator[](Rank r) const noexcept {
    const std::uint64_t b = start_[r - low_], e = start_[r - low_ + 1];
    return {positions_.data() + b, static_cast<std::size_t>(e - b)};
  }

 private:
  Rank low_;
  std::vector<std::uint64_t> start_;  // per rank from low_, where its list begins; one more
  std::vector<std::uint32_t> positions_;
};

extern template class HolderLists<std::uint16_t>;
extern template class HolderLists<std::uint32_t>;

}  // namespace itemsort
