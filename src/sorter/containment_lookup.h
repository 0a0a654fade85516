// Looking sets up among the kept sets: does any kept set hold all their items?
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "item_ranks.h"
#include "item_table.h"
#include "kept_index.h"

namespace itemsort {

/// One set to look up: its place in the table, its rarest item and the
/// signature of its distinct items.
struct Lookup {
  std::uint64_t signature;
  std::uint32_t position;
  Rank lead;
};

/// The lookup of the set at `position`, or nothing when one of its items has
/// no other holder, so that no set can hold it. REQUIRES: the set is not empty.
std::optional<Lookup> Describe(const ItemTable& sets, std::uint32_t position,
                               const ItemRanks& ranks, const SignatureBits& bits);

/// Replaces `out` by the distinct ranked items of `set`, as an index entry needs.
void DistinctRanks(ItemSpan set, const ItemRanks& ranks, std::vector<Rank>& out);

/// Looks up every set of `group` among the kept sets with ids below `bound`,
/// passing the lead item's list of holders once for all of them. Moves the
/// sets that some kept set holds to the front and returns how many they are.
/// REQUIRES: every lookup of `group` has the same lead.
std::size_t MoveHeldFirst(const KeptIndex& index, const ItemTable& sets, SetId bound,
                          std::span<Lookup> group);

/// True when every item of `set` occurs in `container`, both ascending.
bool HoldsAll(ItemSpan container, ItemSpan set) noexcept;

}  // namespace itemsort
