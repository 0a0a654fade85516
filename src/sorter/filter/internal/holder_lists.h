// For a range of items, the positions of every set in the table that holds them.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "filter/internal/item_ranks.h"
#include "filter/internal/ranked_sets.h"

namespace itemsort {

/// How many of the wanted items' holders each slice of the table from
/// position `first` on has, counted in one pass for every range of lists
/// built later. The slices' counts take at most a byte an entry of the sets
/// (as their ranks take 2 or 4); a whole table
/// too small for slices is one slice, whose counts are the items' holder
/// counts and are not stored.
template <class R>
class HolderCounts {
 public:
  /// REQUIRES: first <= sets.size().
  HolderCounts(const RankedSets<R>& sets, const ItemRanks& ranks,
               std::span<const std::uint8_t> wanted, unsigned threads, std::size_t grain,
               std::size_t first = 0);

  std::size_t slices() const noexcept { return slices_; }
  /// The first position counted: the lists hold no set before it.
  std::size_t first() const noexcept { return first_; }

  /// The holders of rank `r` among the sets of slice `k`.
  std::uint32_t operator()(std::size_t k, Rank r) const noexcept {
    return counts_.empty() ? (wanted_[r] ? ranks_.Holders(r) : 0) : counts_[k * rank_count_ + r];
  }

 private:
  const ItemRanks& ranks_;
  std::span<const std::uint8_t> wanted_;
  std::size_t rank_count_, first_, slices_;
  std::vector<std::uint32_t> counts_;  // slice-major
};

/// The positions, ascending, of the sets from counts.first() on holding each
/// wanted item of a range of ranks: the candidate containers of the sets whose rarest item it is.
/// Items not wanted get no list, so frequent items that are no lookup's
/// rarest item cost nothing, and a range at a time bounds the space the lists
/// take.
template <class R>
class HolderLists {
 public:
  /// Lists for the ranks r in [low, high) with wanted[r] != 0, each slice of
  /// `counts` filled on a thread of its own, at most `threads` at once.
  /// REQUIRES: `counts` made with `wanted` from `sets`; high <= ranks.size().
  HolderLists(const RankedSets<R>& sets, const HolderCounts<R>& counts,
              std::span<const std::uint8_t> wanted, Rank low, Rank high, unsigned threads);

  /// REQUIRES: r in [low, high) and wanted.
  std::span<const std::uint32_t> operator[](Rank r) const noexcept {
    assert(r >= low_ && r - low_ + 1 < start_.size() && "rank outside the lists' range");
    const std::uint64_t b = start_[r - low_], e = start_[r - low_ + 1];
    return {positions_.get() + b, static_cast<std::size_t>(e - b)};
  }

 private:
  Rank low_;
  std::vector<std::uint64_t> start_;  // per rank from low_, where its list begins; one more
  std::unique_ptr<std::uint32_t[]> positions_;  // left unset until filled in parallel
};

extern template class HolderCounts<std::uint16_t>;
extern template class HolderCounts<std::uint32_t>;
extern template class HolderLists<std::uint16_t>;
extern template class HolderLists<std::uint32_t>;

}  // namespace itemsort
