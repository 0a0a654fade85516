// Numbering distinct items: a direct array for narrow ranges, a seeded hash table otherwise.
#include "filter/internal/item_slots.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cmath>

#include "core/threads.h"

namespace itemsort {
namespace {

std::uint64_t Mix(std::uint64_t x) noexcept {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}

// About how many distinct items the table holds (within a few percent), from
// 4096 one-byte registers: the hash table is sized once instead of growing, as
// growing needs the old and the new table at once.
double EstimateDistinct(std::span<const Item> items, std::uint64_t seed) {
  constexpr int kBits = 12;
  constexpr std::size_t kRegisters = std::size_t{1} << kBits;
  std::vector<std::uint8_t> reg(kRegisters, 0);
  for (Item x : items) {
    const std::uint64_t h = Mix(static_cast<std::uint32_t>(x) ^ seed);
    const auto rank = static_cast<std::uint8_t>(std::countl_zero(h << kBits | 1) + 1);
    std::uint8_t& r = reg[h >> (64 - kBits)];
    r = std::max(r, rank);
  }
  double sum = 0;
  std::size_t zeros = 0;
  for (std::uint8_t r : reg) {
    sum += std::ldexp(1.0, -r);
    zeros += r == 0;
  }
  const double m = kRegisters;
  const double estimate = 0.7213 / (1 + 1.079 / m) * m * m / sum;
  if (estimate < 2.5 * m && zeros > 0) return m * std::log(m / static_cast<double>(zeros));
  return estimate;
}

}  // namespace

ItemSlots::ItemSlots(std::span<const Item> items, ItemBounds range, std::uint64_t seed,
                     unsigned threads, std::size_t grain)
    : multiplier_(seed | 1), salt_(static_cast<std::uint32_t>(seed >> 32)) {
  if (items.empty()) return;
  assert(range.first <= range.second && "the items' range is empty");
  // Offsets from the smallest 32-bit value keep the order of signed items.
  const std::uint32_t lo = static_cast<std::uint32_t>(range.first) ^ 0x80000000u;
  const std::uint32_t hi = static_cast<std::uint32_t>(range.second) ^ 0x80000000u;
  const std::uint64_t values = std::uint64_t{hi} - lo + 1;
  const std::size_t n = items.size();
  // A direct array costs 4 bytes per value of the range: at most 4 per item,
  // as the items themselves. The hash table is built on one thread: ids up to
  // 330k over 358k items (click streams) took their slots in 3.4x the time.
  direct_ = values <= std::max<std::uint64_t>(std::uint64_t{1} << 16, n);
  if (direct_) {
    low_ = static_cast<std::uint32_t>(range.first);
    direct_slots_.assign(values, kFree);
    FillDirect(items, threads, SlicesFor(threads, n, grain));
    return;
  }
  // Items spread so wide are mostly distinct, and an item that occurs once
  // needs no slot: two bits a place, seen and seen again, find the items that
  // may occur twice (those of a place hit twice), and only those get a slot.
  // About 2 bytes an item in all, against 20 or more a distinct item.
  if (n >= kFewestScreened) BuildScreen(items);
  std::vector<Item> kept;  // the items that may occur twice, when screened
  if (!again_.empty()) {
    for (Item x : items) {
      if (MayRepeat(x)) kept.push_back(x);
    }
  }
  FillHashed(again_.empty() ? items : std::span<const Item>(kept), seed);
}

void ItemSlots::FillDirect(std::span<const Item> items, unsigned threads, std::size_t slices) {
  // The values present are marked in parallel, then numbered in order.
  ForEachSlice(threads, items.size(), slices, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (const Item x : items.subspan(begin, end - begin)) {
      const std::uint32_t offset = static_cast<std::uint32_t>(x) - low_;
      assert(offset < direct_slots_.size() && "the item lies outside the items' range");
      Slot& s = direct_slots_[offset];
      if (slices == 1) {
        s = 0;
      } else if (std::atomic_ref<Slot>(s).load(std::memory_order_relaxed) != 0) {
        std::atomic_ref<Slot>(s).store(0, std::memory_order_relaxed);
      }
    }
  });
  for (Slot& s : direct_slots_) {
    if (s != kFree) s = static_cast<Slot>(count_++);
  }
}

void ItemSlots::BuildScreen(std::span<const Item> items) {
  int screen_bits = 16;
  while (screen_bits < 40 && (std::uint64_t{1} << screen_bits) < 8 * std::uint64_t{items.size()}) {
    ++screen_bits;
  }
  screen_shift_ = 64 - screen_bits;
  std::vector<std::uint64_t> seen(std::size_t{1} << (screen_bits - 6), 0);
  again_.assign(seen.size(), 0);
  for (Item x : items) {
    const std::uint64_t place = ScreenPlace(x);
    const std::uint64_t bit = std::uint64_t{1} << (place & 63);
    std::uint64_t& once = seen[place >> 6];
    if (once & bit) again_[place >> 6] |= bit;
    once |= bit;
  }
}

void ItemSlots::FillHashed(std::span<const Item> items, std::uint64_t seed) {
  const double expected = EstimateDistinct(items, seed) * 1.1;
  int bits = 10;
  while (bits < 40 && static_cast<double>(std::uint64_t{3} << (bits - 2)) < expected) ++bits;
  shift_ = 64 - bits;
  mask_ = (std::uint64_t{1} << bits) - 1;
  keys_.assign(mask_ + 1, 0);
  values_.assign(mask_ + 1, kFree);
  for (Item x : items) Insert(x);
}

ItemSlots::Slot ItemSlots::Insert(Item x) {
  std::uint64_t i = Hash(x);
  while (values_[i] != kFree) {
    if (keys_[i] == x) return values_[i];
    i = (i + 1) & mask_;
  }
  keys_[i] = x;
  values_[i] = static_cast<Slot>(count_++);
  // Three quarters full at most, so probes stay short.
  if (4 * count_ > 3 * (mask_ + 1)) Grow();
  return static_cast<Slot>(count_ - 1);
}

void ItemSlots::Grow() {
  std::vector<Item> keys = std::move(keys_);
  std::vector<Slot> values = std::move(values_);
  mask_ = mask_ * 2 + 1;
  --shift_;
  keys_.assign(mask_ + 1, 0);
  values_.assign(mask_ + 1, kFree);
  for (std::size_t j = 0; j < keys.size(); ++j) {
    if (values[j] == kFree) continue;
    std::uint64_t i = Hash(keys[j]);
    while (values_[i] != kFree) i = (i + 1) & mask_;
    keys_[i] = keys[j];
    values_[i] = values[j];
  }
}

void ItemSlots::Renumber(std::span<const Slot> to) {
  assert(to.size() == count_ && "one new value per slot");
  std::vector<Slot>& values = direct_ ? direct_slots_ : values_;
  for (Slot& s : values) {
    if (s != kFree) s = to[s];
  }
}

}  // namespace itemsort
