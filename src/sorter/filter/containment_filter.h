// The containment filter: which sets of an ordered table are kept under -c.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/item_table.h"

namespace itemsort {

/// One flag per set of an ordered table: 1 keeps the set, 0 drops it.
using KeepFlags = std::vector<std::uint8_t>;

/// How a filter runs; the defaults are the tool's own.
struct FilterOptions {
  /// At most this many threads; with one, no thread is started.
  unsigned threads = 1;
  /// Sets [0, settled) of the table are final already: kept, and none of them
  /// holds another. They serve only as containers of the sets after them and
  /// keep their flag 1. A run in bounded memory puts the sets kept from
  /// earlier chunks there, ahead of the next chunk.
  std::size_t settled = 0;
  /// At least this many lookups in each parallel slice; 0 takes the default.
  /// Tests pass 1 to send small inputs down the parallel paths.
  std::size_t grain = 0;
  /// Whether inputs over few items may take the table of all subsets of
  /// them; tests turn it off to send such inputs through the holder lists.
  bool superset_table = true;
  /// How each group of lookups is looked up among its holders: chosen per
  /// group by estimated cost, or forced one way for tests (kTableBitSets
  /// builds the table's bit sets whatever their size).
  enum class GroupStrategy : std::uint8_t { kByCost, kHashed, kBitSliced, kTableBitSets };
  GroupStrategy group_strategy = GroupStrategy::kByCost;
};

/// The plain filter, every kept set tested as a container of every later one:
/// quadratic, and the reference that faster filters must equal. It runs on one
/// thread whatever the options say. `range` is the table's ItemRange.
/// REQUIRES: `ordered` is in the tool's order; options.settled <= ordered.size().
KeepFlags PlainContainmentFilter(const ItemTable& ordered, ItemBounds range,
                                 const FilterOptions& options = {});

/// The same flags, each set looked up only among the earlier sets that hold
/// its rarest item, or, for inputs over few items, in a table of all subsets
/// of them. `range` is the table's ItemRange, taken once for the run.
/// REQUIRES: as for PlainContainmentFilter.
KeepFlags IndexedContainmentFilter(const ItemTable& ordered, ItemBounds range,
                                   const FilterOptions& options = {});

/// Either filter, as the run is handed it.
using ContainmentFilter = KeepFlags (*)(const ItemTable& ordered, ItemBounds range,
                                        const FilterOptions& options);

}  // namespace itemsort
