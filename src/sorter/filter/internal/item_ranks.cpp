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
  // Ranks by count, ties by slot: counts are at most the sets, and a
  // counting sort by them costs a pass, where a comparison sort of many
  // distinct items would cost the most of all this.
  std::uint32_t most = 0;
  for (const std::uint32_t c : count) most = std::max(most, c);
  // The first rank of each count.
  std::vector<std::uint32_t> at(std::size_t{std::max(most, 2u)} + 2, 0);
  for (const std::uint32_t c : count) ++at[c + 1];
  at[0] = at[1] = at[2] = 0;  // items held once get no rank
  for (std::size_t c = 2; c <= most; ++c) at[c + 1] += at[c];
  holders_.resize(at[most + 1]);
  first_.resize(holders_.size());
  std::vector<ItemSlots::Slot> to(count.size(), kLone);
  for (std::size_t s = 0; s < count.size(); ++s) {
    const std::uint32_t c = count[s];
    if (c <= 1) continue;
    const Rank r = at[c]++;
    holders_[r] = c;
    first_[r] = first[s];
    to[s] = r;
  }
  slots_.Renumber(to);
}

}  // namespace itemsort
