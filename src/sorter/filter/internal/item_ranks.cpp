// Ranking items by their number of holders: one count per distinct item, then one sort.
#include "filter/internal/item_ranks.h"

#include <algorithm>

#include "core/threads.h"

namespace itemsort {

ItemRanks::ItemRanks(const SetCopy& sets, ItemBounds range, std::uint64_t seed, unsigned threads,
                     std::size_t grain)
    : slots_(sets.all(), range, seed, threads, 8 * grain) {
  const std::size_t n = sets.size(), items = slots_.size();
  // Slices of the sets count into arrays of their own, summed after; their
  // arrays together stay within an eighth of the items' space.
  const std::size_t slices = std::max<std::size_t>(
      1, std::min(SlicesFor(threads, n, grain), sets.all().size() / (8 * items + 1)));
  std::vector<std::uint32_t> count(slices * items, 0), first(slices * items, 0);
  ForEachSlice(threads, n, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
    std::uint32_t* const c = count.data() + k * items;
    std::uint32_t* const f = first.data() + k * items;
    for (std::size_t i = begin; i < end; ++i) {
      const ItemSpan set = sets[i];
      for (std::size_t j = 0; j < set.size(); ++j) {
        if (j > 0 && set[j] == set[j - 1]) continue;
        const ItemSlots::Slot s = slots_(set[j]);
        if (s == ItemSlots::kFree) continue;  // occurs once
        if (c[s]++ == 0) f[s] = static_cast<std::uint32_t>(i);
      }
    }
  });
  // The first slice's arrays take the sums; its first holder wins where it has one.
  for (std::size_t k = 1; k < slices; ++k) {
    for (std::size_t s = 0; s < items; ++s) {
      const std::uint32_t c = count[k * items + s];
      if (c == 0) continue;
      if (count[s] == 0) first[s] = first[k * items + s];
      count[s] += c;
    }
  }
  count.resize(items);
  first.resize(items);
  // Count and slot in one word: sorting the words sorts by count, ties by slot.
  std::vector<std::uint64_t> order;
  for (std::size_t s = 0; s < count.size(); ++s) {
    if (count[s] > 1) order.push_back(std::uint64_t{count[s]} << 32 | s);
  }
  std::sort(order.begin(), order.end());
  holders_.resize(order.size());
  first_.resize(order.size());
  std::vector<ItemSlots::Slot> to(count.size(), kLone);
  for (std::size_t r = 0; r < order.size(); ++r) {
    const std::uint64_t s = order[r] & 0xFFFFFFFFu;
    holders_[r] = static_cast<std::uint32_t>(order[r] >> 32);
    first_[r] = first[s];
    to[s] = static_cast<Rank>(r);
  }
  slots_.Renumber(to);
}

}  // namespace itemsort
