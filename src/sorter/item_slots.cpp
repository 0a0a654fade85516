/*
 * Numbers the distinct items of a table in order of first appearance. A narrow range is served by
 * an array indexed by offset from the smallest item, a wider one by a linear-probing hash table
 * whose parallel arrays share one index. Growing that table moves entries but keeps their slots.
 */
#include "item_slots.h"

#include <algorithm>
#include <limits>

namespace itemsort {
namespace {

constexpr ItemSlots::Slot kNone = std::numeric_limits<ItemSlots::Slot>::max();

}  // namespace

ItemSlots::ItemSlots(const ItemTable& table) {
  if (table.items.empty()) return;
  const auto [lo, hi] = ItemRange(table);
  low_ = lo;
  const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
  // A direct array pays off while it is not much larger than the items themselves.
  direct_ = range <= std::max<std::uint64_t>(std::uint64_t{1} << 16, 2 * table.items.size());
  if (direct_) {
    slots_.assign(range, kNone);
    for (Item x : table.items) {
      // Unsigned subtraction gives the right offset for negative items too: x = 5 with low_ = -3
      // lands at 8.
      Slot& s = slots_[static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(low_)];
      if (s == kNone) s = static_cast<Slot>(count_++);
    }
    return;
  }
  shift_ = 64 - 10;
  mask_ = (1u << 10) - 1;
  keys_.assign(mask_ + 1, 0);
  used_.assign(mask_ + 1, 0);
  slots_.assign(mask_ + 1, kNone);
  for (Item x : table.items) Insert(x);
}

void ItemSlots::Insert(Item x) {
  std::uint64_t i = Hash(x);
  while (used_[i]) {
    if (keys_[i] == x) return;
    i = (i + 1) & mask_;
  }
  used_[i] = 1;
  keys_[i] = x;
  slots_[i] = static_cast<Slot>(count_++);
  // With 1024 places the 512th item triggers growth, so a probe always meets a free place and
  // ends.
  if (2 * count_ > mask_) Grow();
}

void ItemSlots::Grow() {
  std::vector<Item> keys = std::move(keys_);
  std::vector<std::uint8_t> used = std::move(used_);
  std::vector<Slot> slots = std::move(slots_);
  // Mask and shift change together: 1023 becomes 2047 as the hash yields one more bit.
  mask_ = mask_ * 2 + 1;
  --shift_;
  keys_.assign(mask_ + 1, 0);
  used_.assign(mask_ + 1, 0);
  slots_.assign(mask_ + 1, kNone);
  for (std::size_t j = 0; j < keys.size(); ++j) {
    if (!used[j]) continue;
    // The old keys are distinct, so probing needs no key comparison.
    std::uint64_t i = Hash(keys[j]);
    while (used_[i]) i = (i + 1) & mask_;
    used_[i] = 1;
    keys_[i] = keys[j];
    slots_[i] = slots[j];
  }
}

}  // namespace itemsort
