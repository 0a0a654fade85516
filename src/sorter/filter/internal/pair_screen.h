// Lookups ruled out by two of their items that no earlier, larger set holds together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filter/internal/item_ranks.h"
#include "filter/internal/ranked_sets.h"

namespace itemsort {

/// How the pair screen runs: the flag value of a lookup among larger sets, and
/// the parallel slices' threads and grain.
struct PairScreenRun {
  std::uint8_t look_up;
  unsigned threads;
  std::size_t grain;
};

/// Settles every lookup among larger sets (flag `run.look_up` in `keep`) whose
/// items are all common and some two of which no larger set holds together:
/// no set can hold it, so its flag becomes 1. A bit per pair of the common
/// items (those the most sets hold) is filled size class by size class, each
/// class's lookups asked before its own sets are added. Nothing is done when
/// the pairs would cost more than they save. `class_begin` holds the first
/// position of every size class, ascending. Returns how many lookups (of
/// either flag above 1) are left.
template <class R>
std::size_t ScreenByPairs(const RankedSets<R>& ranked, const ItemRanks& ranks,
                          std::span<const std::uint32_t> class_begin, std::span<std::uint8_t> keep,
                          const PairScreenRun& run);

}  // namespace itemsort
