// Sorting one set's items: a bit per value for sets dense in their span, ranks for other short
// sets, comparisons for longer ones, counting or radix passes for long ones.
#include "read/sort_items.h"

#include <algorithm>
#include <array>
#include <bit>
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
Item FromKey(std::uint32_t k) noexcept { return static_cast<Item>(k ^ 0x80000000u); }

// A set whose values span at most this many words of bits per item is sorted
// by marking a bit per value: a random order costs a comparison sort about
// one mispredicted branch per comparison, the marks none.
constexpr std::size_t kMarkWordsPerItem = 1;
constexpr std::size_t kMostMarkWords = 1024;  // 8 KB on the stack
// Below this many items the span is rarely small enough for marks.
constexpr std::size_t kMarksFrom = 12;
// Up to this many items, counting each item's rank beats a comparison sort.
constexpr std::size_t kMostRanked = 64;

// Places every item at its rank: the items before it that are not larger,
// and those after it that are smaller (so equal items keep their order).
// About n * n comparisons, but none of them a branch, where a comparison sort
// of a random order mispredicts about one branch in two: a set of 8 to 64
// items takes about half the time.
void SortByRanks(std::span<Item> items) {
  const std::size_t n = items.size();
  std::array<Item, kMostRanked> copy;
  std::copy(items.begin(), items.end(), copy.begin());
  for (std::size_t i = 0; i < n; ++i) {
    const Item x = copy[i];
    std::uint32_t rank = 0;  // 32-bit lanes: twice the comparisons a vector step
    for (std::size_t j = 0; j < i; ++j) rank += static_cast<std::uint32_t>(copy[j] <= x);
    for (std::size_t j = i + 1; j < n; ++j) rank += static_cast<std::uint32_t>(copy[j] < x);
    items[rank] = x;
  }
}

// Sorts by a bit per value in `marks`, `words` words from `lo` on, when no
// value repeats; false (the items untouched) otherwise.
bool SortByMarksIn(std::span<Item> items, std::uint32_t lo, std::size_t words,
                   std::uint64_t* marks) {
  std::fill_n(marks, words, 0);
  for (const Item x : items) {
    const std::uint32_t k = Key(x) - lo;
    const std::uint64_t bit = std::uint64_t{1} << (k & 63);
    if (marks[k >> 6] & bit) return false;  // a repeat needs its count kept
    marks[k >> 6] |= bit;
  }
  Item* out = items.data();
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t m = marks[w]; m != 0; m &= m - 1) {
      const auto at =
          static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(m)));
      *out++ = FromKey(lo + at);
    }
  }
  return true;
}

// SortByMarksIn on the stack, when the span allows it.
bool SortByMarks(std::span<Item> items, std::uint32_t lo, std::uint32_t hi) {
  const std::size_t words = ((hi - lo) >> 6) + 1;
  if (words > std::min(kMostMarkWords, items.size() * kMarkWordsPerItem)) return false;
  std::array<std::uint64_t, kMostMarkWords> marks;
  return SortByMarksIn(items, lo, words, marks.data());
}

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
  if (items.size() < kMarksFrom) {
    SortByRanks(items);
    return;
  }
  std::uint32_t lo = Key(items[0]), hi = lo;
  for (const Item x : items) {
    lo = std::min(lo, Key(x));
    hi = std::max(hi, Key(x));
  }
  if (items.size() < kPassesFrom) {
    if (SortByMarks(items, lo, hi)) return;
    if (items.size() <= kMostRanked) {
      SortByRanks(items);
    } else {
      std::sort(items.begin(), items.end());
    }
    return;
  }
  const std::uint64_t range = std::uint64_t{hi} - lo + 1;
  if (range > items.size() / 4) {
    // Distinct values spanning at most 32 per item: their marks take no more
    // room than the radix passes' buffer, and one pass over them (a line of
    // 10k of 20k items: the marks fit in the first cache, where three radix
    // passes clear and add up 6K counts each time).
    const std::size_t words = static_cast<std::size_t>((range - 1) >> 6) + 1;
    if (words <= items.size() / 2) {
      const auto marks = std::make_unique_for_overwrite<std::uint64_t[]>(words);
      if (SortByMarksIn(items, lo, words, marks.get())) return;
    }
    RadixSort(items);
    return;
  }
  std::vector<std::uint32_t> count(range, 0);
  for (const Item x : items) ++count[Key(x) - lo];
  Item* out = items.data();
  for (std::uint64_t v = 0; v < range; ++v) {
    out = std::fill_n(out, count[v], FromKey(lo + static_cast<std::uint32_t>(v)));
  }
}

}  // namespace itemsort
