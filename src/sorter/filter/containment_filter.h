// The containment filter: which sets of an ordered table are kept under -c.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/item_table.h"

namespace itemsort {

/// One flag per set of an ordered table: 1 keeps the set, 0 drops it.
using KeepFlags = std::vector<std::uint8_t>;

/// The plain filter, every kept set tested as a container of every later one:
/// quadratic, and the reference that faster filters must equal. It runs on one
/// thread whatever `threads` says.
KeepFlags PlainContainmentFilter(const ItemTable& ordered, unsigned threads = 1);

/// The same flags, each set looked up only among the earlier sets that hold
/// its rarest item, or, for inputs over few items, in a table of all subsets
/// of them. At most `threads` threads; with one, no thread is started.
KeepFlags IndexedContainmentFilter(const ItemTable& ordered, unsigned threads = 1);

/// The same, with at least `grain` lookups in each parallel piece (tests pass
/// 1 to send small inputs down the parallel paths), and with the table of
/// all subsets for inputs over few items only when `superset_table` says so
/// (tests turn it off to send such inputs through the holder lists).
/// REQUIRES: grain >= 1.
KeepFlags IndexedContainmentFilter(const ItemTable& ordered, unsigned threads, std::size_t grain,
                                   bool superset_table);

}  // namespace itemsort
