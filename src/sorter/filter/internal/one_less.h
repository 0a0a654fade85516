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

/// What the pass did.
struct OneLessResult {
  std::size_t dropped = 0;  // sets whose flag it set to 0
  /// Every set of each size but 1 less any one of its items is a set of the
  /// table to look up, no set has a repeated item, and every size down to 1
  /// is present: the family is closed under subsets (every subset of a
  /// member a member), so a set that no set of one item more holds is held
  /// by no set at all, and every set left to look up is maximal.
  bool closed = false;
};

/// Drops every set still to be looked up (flag 2 to 254 in `keep`) that
/// equals a set of the next larger size class with one of its items taken
/// out: that set holds it, and stands before it. A family closed under
/// subsets has no other held sets, nor has a family of nested chains, so
/// there the pass leaves only the maximal sets to look up. A class pair that
/// a sample shows to yield few such sets is left to the lookups, and so are
/// empty sets.
/// REQUIRES: `copy` in the tool's order; `class_begin` the first position of
/// each size class, ascending, starting at 0; keep.size() == copy.size();
/// no set to look up is a copy of the set before it (a twin, held by it).
OneLessResult DropOneLessSets(const SetCopy& copy, std::span<const std::uint32_t> class_begin,
                              std::span<std::uint8_t> keep, const OneLessOptions& options);

}  // namespace itemsort
