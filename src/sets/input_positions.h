// Where each set of an ordered table stood in the caller's input.
#pragma once

#include <itemsort/sets.h>

#include <cstdint>
#include <vector>

#include "core/item_table.h"

namespace itemsort {

/// The input position of each set of `ordered`, a table that TableFromView
/// made of `sets` and OrderSets then reordered: a non-empty set is found by
/// its extent's offset, the empty sets at the end take the empty positions
/// in input order, and each run of identical sets is put in input order, so
/// that the order is stable. Up to `threads` threads share the work.
/// REQUIRES: as said; throws std::bad_alloc.
std::vector<std::int64_t> InputPositions(const ItemTable& ordered, SetsView sets, unsigned threads);

}  // namespace itemsort
