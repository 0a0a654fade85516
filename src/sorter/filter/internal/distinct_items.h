// Settling lookups by their distinct items alone, for sets with repeated items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filter/internal/set_copy.h"

namespace itemsort {

/// The flags of sets still to be looked up, and how the pass runs.
struct DistinctItemsRun {
  std::uint8_t look_up;          ///< among larger sets
  std::uint8_t look_up_repeats;  ///< among all sets before
  unsigned threads;
  std::size_t grain;
};

/// A set is held exactly by the sets whose distinct items include its own.
/// Settles every set to be looked up that an earlier set with the same
/// distinct items holds (its flag becomes 0), and every set with repeats that
/// no such set precedes while none before it has more distinct items (1).
/// Returns how many sets are left to look up.
/// REQUIRES: `copy` in the tool's order, its sets' items ascending;
/// keep.size() == copy.size(); no set to look up is a copy of the set before it.
std::size_t SettleByDistinctItems(const SetCopy& copy, std::span<std::uint8_t> keep,
                                  const DistinctItemsRun& run);

}  // namespace itemsort
