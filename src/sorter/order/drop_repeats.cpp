// Dropping repeated sets: each slice compacts its own sets in place, then the
// slices are moved together.
#include "order/drop_repeats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace itemsort {
namespace {

bool SameSet(const ItemTable& table, Extent a, Extent b) noexcept {
  const std::uint64_t size = table.SizeOf(a);
  if (size != table.SizeOf(b)) return false;
  return size == 0 || std::memcmp(table.items.data() + a.begin(), table.items.data() + b.begin(),
                                  size * sizeof(Item)) == 0;
}

}  // namespace

void DropRepeatedSets(ItemTable& table, unsigned threads, const Grains& grains) {
  const std::size_t n = table.sets.size();
  if (n < 2) return;
  const std::size_t slices = SlicesFor(threads, n, grains.order_sets);
  // Each slice compares its first set with the last one before it, which the
  // slice before may overwrite: the boundaries are taken first.
  std::vector<Extent> before(slices);
  std::vector<std::size_t> kept(slices);
  for (std::size_t s = 1; s < slices; ++s) before[s] = table.sets[SliceBegin(n, s, slices) - 1];
  Extent* const sets = table.sets.data();
  ForEachSlice(threads, n, slices, [&](std::size_t s, std::size_t begin, std::size_t end) {
    std::size_t to = begin;
    Extent last = before[s];
    for (std::size_t i = begin; i < end; ++i) {
      const Extent e = sets[i];
      if (i == 0 || !SameSet(table, last, e)) sets[to++] = e;
      last = e;
    }
    kept[s] = to - begin;
  });
  std::size_t size = kept[0];
  for (std::size_t s = 1; s < slices; ++s) {
    std::memmove(sets + size, sets + SliceBegin(n, s, slices), kept[s] * sizeof(Extent));
    size += kept[s];
  }
  table.sets.resize_for_overwrite(size);
  // Copies can be most of the table (a file of one line repeated): their
  // room goes back before the filter runs.
  if (size != n) table.sets.shrink_to_fit();
}

}  // namespace itemsort
