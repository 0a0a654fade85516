// The superset table: each mask's first holder, then the minimum over its supersets.
#include "filter/internal/superset_table.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <limits>

#include "core/threads.h"

namespace itemsort {

template <class R>
SupersetTable<R>::SupersetTable(const RankedSets<R>& sets, std::size_t items, unsigned threads,
                                std::size_t grain)
    : sets_(sets), first_(std::size_t{1} << items, std::numeric_limits<std::uint32_t>::max()) {
  assert(items <= kMostItems && "too many items for a table of every subset");
  // Each set's own mask first: the least position that has it.
  const std::size_t n = sets.size();
  ForEachSlice(
      threads, n, SlicesFor(threads, n, grain),
      [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
          std::atomic_ref<std::uint32_t> first(first_[Mask(p)]);
          const auto at = static_cast<std::uint32_t>(p);
          std::uint32_t seen = first.load(std::memory_order_relaxed);
          while (at < seen && !first.compare_exchange_weak(seen, at, std::memory_order_relaxed)) {
          }
        }
      });
  // Then, one item at a time, a mask without the item takes the least of its
  // own and of the mask with it: in the end the least over all supersets.
  // A pass writes only masks without its item and reads only masks with it.
  const std::size_t masks = first_.size(), slices = SlicesFor(threads, masks, 8 * grain);
  for (std::size_t bit = 0; bit < items; ++bit) {
    const std::size_t with = std::size_t{1} << bit;
    ForEachSlice(threads, masks, slices, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t m = begin; m < end; ++m) {
        if (!(m & with)) first_[m] = std::min(first_[m], first_[m | with]);
      }
    });
  }
}

template class SupersetTable<std::uint16_t>;
template class SupersetTable<std::uint32_t>;

}  // namespace itemsort
