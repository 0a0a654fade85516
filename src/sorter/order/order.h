// Putting the sets of a table into the tool's order.
#pragma once

#include "core/item_table.h"
#include "core/threads.h"

namespace itemsort {

/// Reorders `table.sets` by Precedes: more items first, equal sizes in
/// descending lexicographic order. Identical sets end up next to each other.
/// Up to `threads` threads share the work in slices no smaller than `grains`
/// asks. REQUIRES: `range` holds every item of the table (its ItemRange,
/// taken once for the whole run).
void OrderSets(ItemTable& table, std::pair<Item, Item> range, unsigned threads = 1,
               const Grains& grains = Grains{});

}  // namespace itemsort
