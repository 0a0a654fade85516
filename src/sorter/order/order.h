// Putting the sets of a table into the tool's order.
#pragma once

#include <cstdint>

#include "core/item_table.h"
#include "core/threads.h"

namespace itemsort {

/// Reorders `table.sets` by Precedes: more items first, equal sizes in
/// descending lexicographic order. Identical sets end up next to each other.
/// Up to `threads` threads share the work in slices no smaller than `grains`
/// asks. REQUIRES: `range` holds every item of the table (its ItemRange,
/// taken once for the whole run).
///
/// Each extent moves with its set unless `places` is kFree: then sets whose
/// coded items fit in eight bytes, when they are most of the table, are
/// sorted by those bytes alone and their items written back in the new order
/// (8 bytes a set in place of 16), so an extent no longer tells where a set
/// was read from; the other sets' items move down to make room for them.
enum class SetPlaces : std::uint8_t { kKept, kFree };
void OrderSets(ItemTable& table, std::pair<Item, Item> range, unsigned threads = 1,
               const Grains& grains = Grains{}, SetPlaces places = SetPlaces::kKept);

}  // namespace itemsort
