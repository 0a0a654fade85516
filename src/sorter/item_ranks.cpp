// Ranking items by their number of holders: one count per distinct item, then one sort.
#include "item_ranks.h"

#include <algorithm>

namespace itemsort {

ItemRanks::ItemRanks(const SetCopy& sets, std::uint64_t seed) : slots_(sets.all(), seed) {
  std::vector<std::uint32_t> count(slots_.size(), 0), first(slots_.size(), 0);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const ItemSpan set = sets[i];
    for (std::size_t k = 0; k < set.size(); ++k) {
      if (k > 0 && set[k] == set[k - 1]) continue;
      const ItemSlots::Slot s = slots_(set[k]);
      if (count[s]++ == 0) first[s] = static_cast<std::uint32_t>(i);
    }
  }
  // Count and slot in one word: sorting the words sorts by count, ties by slot.
  std::vector<std::uint64_t> order;
  for (std::size_t s = 0; s < count.size(); ++s) {
    if (count[s] > 1) order.push_back(std::uint64_t{count[s]} << 32 | s);
  }
  std::sort(order.begin(), order.end());
  holders_.resize(order.size());
  first_.resize(order.size());
  std::vector<ItemSlots::Slot> to(count.size(), kUnique);
  for (std::size_t r = 0; r < order.size(); ++r) {
    const std::uint64_t s = order[r] & 0xFFFFFFFFu;
    holders_[r] = static_cast<std::uint32_t>(order[r] >> 32);
    first_[r] = first[s];
    to[s] = static_cast<Rank>(r);
  }
  slots_.Renumber(to);
}

}  // namespace itemsort
