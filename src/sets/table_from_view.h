// Turning a caller's compressed-row sets into the tool's item table.
#pragma once

#include <itemsort/sets.h>

#include "core/item_table.h"

namespace itemsort {

/// The sets of `sets` as an item table in input order, each set's items
/// sorted ascending: set i's extent begins at offsets[i] - offsets[0], so the
/// extents of non-empty sets are unique and ascending. Up to `threads` threads
/// copy and sort. REQUIRES: CheckOffsets(sets) passed. Throws std::bad_alloc.
ItemTable TableFromView(SetsView sets, unsigned threads);

}  // namespace itemsort
