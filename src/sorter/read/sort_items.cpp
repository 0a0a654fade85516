// Sorting one set's items: comparisons for short sets, counting or radix passes for long ones.
#include "read/sort_items.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace itemsort {
namespace {

// From this many items on, linear passes beat n log n comparisons.
constexpr std::size_t kPassesFrom = std::size_t{1} << 12;
constexpr int kDigitBits = 11;
constexpr std::uint32_t kDigits = std::uint32_t{1} << kDigitBits;

// The item as an unsigned key of the same order.
std::uint32_t Key(Item x) noexcept { return static_cast<std::uint32_t>(x) ^ 0x80000000u; }

// Least significant digit first, between the items and a buffer.
void RadixSort(std::span<Item> items) {
  const std::size_t n = items.size();
  const auto buffer = std::make_unique_for_overwrite<Item[]>(n);
  // All three digits' counts in one pass.
  std::array<std::array<std::size_t, kDigits>, 3> count{};
  for (const Item x : items) {
    const std::uint32_t k = Key(x);
    ++count[0][k & (kDigits - 1)];
    ++count[1][(k >> kDigitBits) & (kDigits - 1)];
    ++count[2][k >> (2 * kDigitBits)];
  }
  Item* from = items.data();
  Item* to = buffer.get();
  for (std::size_t pass = 0; pass < 3; ++pass) {
    std::size_t at = 0;
    for (std::size_t& c : count[pass]) {
      const std::size_t here = c;
      c = at;
      at += here;
    }
    const auto shift = static_cast<int>(pass) * kDigitBits;
    std::size_t* const place = count[pass].data();
    for (std::size_t i = 0; i < n; ++i) {
      const Item x = from[i];
      to[place[(Key(x) >> shift) & (kDigits - 1)]++] = x;
    }
    std::swap(from, to);
  }
  // An odd number of passes leaves the items in the buffer.
  std::copy(from, from + n, items.data());
}

}  // namespace

void SortItems(std::span<Item> items) {
  if (items.size() < kPassesFrom) {
    std::sort(items.begin(), items.end());
    return;
  }
  std::uint32_t lo = Key(items[0]), hi = lo;
  for (const Item x : items) {
    lo = std::min(lo, Key(x));
    hi = std::max(hi, Key(x));
  }
  const std::uint64_t range = std::uint64_t{hi} - lo + 1;
  if (range > items.size() / 4) {
    RadixSort(items);
    return;
  }
  std::vector<std::uint32_t> count(range, 0);
  for (const Item x : items) ++count[Key(x) - lo];
  Item* out = items.data();
  for (std::uint64_t v = 0; v < range; ++v) {
    out = std::fill_n(out, count[v],
                      static_cast<Item>((lo + static_cast<std::uint32_t>(v)) ^ 0x80000000u));
  }
}

}  // namespace itemsort
