// Looking sets up among earlier sets: which of them does some earlier set hold?
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "filter/internal/ranked_sets.h"

namespace itemsort {

/// One set to look up: held when a set at a position below `bound` holds all
/// its distinct items. REQUIRES: it has two distinct ranked items at least.
struct Lookup {
  std::uint32_t position;
  std::uint32_t bound;
};

/// What one thread reuses from one group of lookups to the next: the group in
/// bound order, a chained hash of the lookups' second items, which lookups
/// are settled, and a list that holds at least every lookup still open.
struct LookupScratch {
  std::vector<Lookup> lookups;
  std::vector<std::uint32_t> bucket;
  std::vector<std::uint32_t> next;
  std::vector<std::uint32_t> second;
  std::vector<std::uint64_t> seconds;  // a bit per second item, zero between groups
  std::vector<std::uint8_t> held;
  std::vector<std::uint32_t> open;
};

/// Looks up every set of `group` among the sets at `holders` (ascending
/// positions), each of which holds the group's rarest item. The holders are
/// passed once for the whole group: a small holder has its items looked up in
/// a hash of the group's second-rarest items, a large one is tested against
/// each unsettled lookup, so a huge set costs no more than a few tests per
/// lookup. Afterwards scratch.lookups holds the group in some order and
/// scratch.held[q] is 1 exactly when scratch.lookups[q] is held by one of
/// `holders`; `holders` may be any share of the group's holders, so that one
/// group can be split between threads. `seed` keys the hash.
/// REQUIRES: the sets of `group` all have the same rarest item.
template <class R>
void LookUpGroup(const RankedSets<R>& sets, std::span<const std::uint32_t> holders,
                 std::span<const Lookup> group, std::uint64_t seed, LookupScratch& scratch);

extern template void LookUpGroup(const RankedSets<std::uint16_t>&, std::span<const std::uint32_t>,
                                 std::span<const Lookup>, std::uint64_t, LookupScratch&);
extern template void LookUpGroup(const RankedSets<std::uint32_t>&, std::span<const std::uint32_t>,
                                 std::span<const Lookup>, std::uint64_t, LookupScratch&);

}  // namespace itemsort
