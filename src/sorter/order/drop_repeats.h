// Leaving one copy of each run of identical sets in an ordered table.
#pragma once

#include "core/item_table.h"
#include "core/threads.h"

namespace itemsort {

/// Removes from `table.sets` every set identical to the one before it, so that
/// each distinct set is left once, where its first copy was. Unless the table
/// holds a giant, the items left are also gathered into table order, back to
/// back: reading leaves them in reading order, where a pass over the sets in
/// order jumps about; afterwards such passes stream. A copy is contained in
/// the set before it, so the maximal sets of the table are the same
/// afterwards, and the filter has fewer to look at. Up to `threads` threads
/// take slices of at least `grains.order_sets` sets. REQUIRES: identical sets
/// are next to each other (the table is in OrderSets' order).
void DropRepeatedSets(ItemTable& table, unsigned threads = 1, const Grains& grains = Grains{});

}  // namespace itemsort
