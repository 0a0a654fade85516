// Sorting the items of one set: a bit per value for a set dense in its span, std::sort for the
// usual short set, counting or radix passes for a long one.
#pragma once

#include <span>

#include "core/item_set.h"

namespace itemsort {

/// Sorts `items` ascending. A set of a dozen to a few thousand distinct values
/// that span at most 64 values an item (and 64K in all) is sorted by a bit per
/// value: dense rows in random order take under half the time of std::sort. A
/// set of a few thousand items or more is sorted without comparisons: by
/// counting each value where the values span at most a quarter of the item
/// count (in place, the counts take at most a byte an item), else by three
/// passes of 11 bits through a buffer as large as the set. Ten million items take a fifth of the time of a comparison sort.
/// Throws std::bad_alloc when there is no memory for the counts or buffer.
void SortItems(std::span<Item> items);

}  // namespace itemsort
