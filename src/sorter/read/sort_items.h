// Sorting the items of one set: ranks for a short set, a bit per value for a set dense in its
// span, std::sort for a longer one, counting or radix passes for a long one.
#pragma once

#include <span>

#include "core/item_set.h"

namespace itemsort {

/// Sorts `items` ascending, by the cheapest way for its size and span:
/// - a dozen to a few thousand distinct values that span at most 64 values an
///   item (and 64K in all): a bit per value, then the bits in order; dense rows
///   in random order take under half the time of std::sort;
/// - else up to 64 items: each item placed at its rank, counted without a
///   branch (about half the time of std::sort on a random order);
/// - else under a few thousand items: std::sort;
/// - else without comparisons: by counting each value where the values span at
///   most a quarter of the item count (in place, the counts take at most a byte
///   an item), else by three passes of 11 bits through a buffer as large as the
///   set. Ten million items take a fifth of the time of a comparison sort.
/// Throws std::bad_alloc when there is no memory for the counts or buffer.
void SortItems(std::span<Item> items);

}  // namespace itemsort
