// Dropping, before any index is built, the sets that are a set of one item more minus one item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filter/internal/set_copy.h"

namespace itemsort {

/// How the pass runs.
struct OneLessOptions {
  unsigned threads = 1;
  /// At least this many sets in each parallel slice; small grains also make
  /// small samples, so that tests reach the sampling with small inputs.
  std::size_t grain = 1;
  /// Seeds the items' random keys.
  std::uint64_t seed = 0;
};

/// Drops every set still to be looked up (flag 2 or more in `keep`) that
/// equals a set of the next larger size class with one of its items taken
/// out: that set holds it, and stands before it. A family closed under
/// subsets (every subset of a member a member) has no other held sets, nor
/// has a family of nested chains, so there the pass leaves only the maximal
/// sets to look up. A class pair that a sample shows to yield few such sets
/// is left to the lookups, and so are empty sets. Returns how many sets it
/// dropped (flag set to 0).
/// REQUIRES: `copy` in the tool's order; `class_begin` the first position of
/// each size class, ascending, starting at 0; keep.size() == copy.size().
std::size_t DropOneLessSets(const SetCopy& copy, std::span<const std::uint32_t> class_begin,
                            std::span<std::uint8_t> keep, const OneLessOptions& options);

}  // namespace itemsort
