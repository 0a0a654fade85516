// Ordering sets: most comparisons are settled by a 64-bit key (size, first
// item) held in the extent itself, without touching the items; the rest by
// memcmp on items recoded so that byte order is signed integer order.
#include "order.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace itemsort {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint32_t>::max();

// Size in the high half, first item in the low half, biased so that unsigned
// order is signed order: a greater key goes first.
std::uint64_t KeyOf(const Item* items, const Extent& e) noexcept {
  const std::uint64_t size = std::min(e.size, kSaturated);
  const std::uint32_t first = e.size ? static_cast<std::uint32_t>(items[e.begin]) ^ 0x80000000u : 0;
  return size << 32 | first;
}

std::uint32_t BigEndian(std::uint32_t u) noexcept {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(u);
  return u;
}

// Flipping the sign bit makes unsigned order signed order; storing the result
// big-endian makes byte order unsigned order.
void Recode(PodArray<Item>& items) noexcept {
  for (Item& x : items) x = static_cast<Item>(BigEndian(static_cast<std::uint32_t>(x) ^ 0x80000000u));
}

void Decode(PodArray<Item>& items) noexcept {
  for (Item& x : items) x = static_cast<Item>(BigEndian(static_cast<std::uint32_t>(x)) ^ 0x80000000u);
}

}  // namespace

void OrderSets(ItemTable& table) {
  const Item* const items = table.items.data();
  // Sets of 2^32 - 1 items or more share one key size; their true sizes are
  // kept aside (there can be only a handful).
  std::vector<Extent> giants;
  for (Extent& e : table.sets) {
    if (e.size >= kSaturated) giants.push_back(e);
    e.size = KeyOf(items, e);  // from here to the end, `size` holds the key
  }
  Recode(table.items);
  auto size_of = [&giants](const Extent& e) -> std::uint64_t {
    const std::uint64_t size = e.size >> 32;
    if (size != kSaturated) return size;
    for (const Extent& g : giants) {
      if (g.begin == e.begin) return g.size;
    }
    return size;
  };
  std::sort(table.sets.begin(), table.sets.end(),
            [items, &size_of, &giants](const Extent& a, const Extent& b) {
              if (a.size != b.size) return a.size > b.size;
              if (!giants.empty()) {
                const std::uint64_t sa = size_of(a), sb = size_of(b);
                if (sa != sb) return sa > sb;
              }
              // Same size, same first item: the rest decides.
              const std::uint64_t n = a.size >> 32 == kSaturated ? size_of(a) : a.size >> 32;
              if (n <= 1) return false;
              return std::memcmp(items + a.begin + 1, items + b.begin + 1,
                                 (n - 1) * sizeof(Item)) > 0;
            });
  for (Extent& e : table.sets) e.size = size_of(e);
  Decode(table.items);
}

}  // namespace itemsort
