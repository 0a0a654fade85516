// The public calls of <itemsort/sets.h>: the tool's order and filter stages on a caller's sets.
#include <itemsort/sets.h>

#include <algorithm>

#include "core/threads.h"
#include "filter/containment_filter.h"
#include "order/order.h"
#include "sets/input_positions.h"
#include "sets/table_from_view.h"

namespace itemsort {
namespace {

unsigned ThreadsFor(unsigned asked) { return asked == 0 ? DefaultThreads() : CappedThreads(asked); }

// The sets checked, copied into a table and put in the tool's order.
struct OrderedSets {
  ItemTable table;
  ItemBounds range;
};

OrderedSets Order(SetsView sets, unsigned threads) {
  CheckOffsets(sets);
  OrderedSets ordered{TableFromView(sets, threads), {}};
  ordered.range = ItemRange(ordered.table);
  OrderSets(ordered.table, ordered.range, threads);
  return ordered;
}

KeepFlags Filter(const OrderedSets& ordered, unsigned threads) {
  FilterOptions options;
  options.threads = threads;
  return IndexedContainmentFilter(ordered.table, ordered.range, options);
}

// The sets of `table` whose flag is set (every set when `keep` is empty), in table order.
ItemSets Collect(const ItemTable& table, const KeepFlags& keep, unsigned threads) {
  ItemSets out;
  std::vector<std::size_t> picked;
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (keep.empty() || keep[k]) picked.push_back(k);
  }
  out.offsets.resize(picked.size() + 1);
  for (std::size_t j = 0; j < picked.size(); ++j) {
    out.offsets[j + 1] = out.offsets[j] + static_cast<std::int64_t>(table[picked[j]].size());
  }
  out.items.resize(static_cast<std::size_t>(out.offsets.back()));
  const std::size_t tasks = SlicesFor(threads, picked.size(), std::size_t{1} << 14);
  ForEachSlice(threads, picked.size(), tasks,
               [&](std::size_t, std::size_t first, std::size_t stop) {
                 for (std::size_t j = first; j < stop; ++j) {
                   const ItemSpan set = table[picked[j]];
                   std::copy(set.begin(), set.end(), out.items.begin() + out.offsets[j]);
                 }
               });
  return out;
}

}  // namespace

unsigned DefaultThreads() noexcept { return UsableCpus(); }

std::vector<std::int64_t> SortedPositions(SetsView sets, unsigned threads) {
  threads = ThreadsFor(threads);
  const OrderedSets ordered = Order(sets, threads);
  return InputPositions(ordered.table, sets, threads);
}

std::vector<std::int64_t> MaximalPositions(SetsView sets, unsigned threads) {
  threads = ThreadsFor(threads);
  const OrderedSets ordered = Order(sets, threads);
  const KeepFlags keep = Filter(ordered, threads);
  std::vector<std::int64_t> positions = InputPositions(ordered.table, sets, threads);
  // Of identical sets the filter keeps the first of the table, which is now the first input.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (keep[k]) positions[kept++] = positions[k];
  }
  positions.resize(kept);
  return positions;
}

ItemSets SortedSets(SetsView sets, unsigned threads) {
  threads = ThreadsFor(threads);
  const OrderedSets ordered = Order(sets, threads);
  return Collect(ordered.table, {}, threads);
}

ItemSets MaximalSets(SetsView sets, unsigned threads) {
  threads = ThreadsFor(threads);
  const OrderedSets ordered = Order(sets, threads);
  return Collect(ordered.table, Filter(ordered, threads), threads);
}

}  // namespace itemsort
