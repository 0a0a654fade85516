// Sorting one set's items, against std::sort, on both sides of the switch to linear passes.
#include "read/sort_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace itemsort {
namespace {

TEST(SortItemsTest, SameAsComparisonSort) {
  std::mt19937 rng(11);
  const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  // Sizes on both sides of each switch (ranks, marks, comparisons, linear
  // passes); spreads that count (a tenth or a twelfth of the items), that take
  // one, two or three radix digits, and the whole range; negative values, many
  // repeats.
  for (const std::size_t size :
       {0u, 1u, 2u, 11u, 12u, 64u, 65u, 100u, 4095u, 4096u, 4097u, 70000u}) {
    for (const auto& [low, high] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {0, 9}, {-3000, 3000}, {0, 2000}, {-1000000, 1000000}, {lo, hi}}) {
      std::uniform_int_distribution<std::int32_t> item(low, high);
      std::vector<Item> items(size);
      for (Item& x : items) x = item(rng);
      if (size > 2 && low == lo) {  // both ends of the whole range
        items[1] = lo;
        items[2] = hi;
      }
      std::vector<Item> expected = items;
      std::sort(expected.begin(), expected.end());
      SortItems(items);
      ASSERT_EQ(items, expected) << size << " items in [" << low << ", " << high << "]";
    }
  }
}

// Distinct values close together are sorted by marks; a repeat anywhere, even
// the last item, must leave them to the comparison sort with nothing lost.
TEST(SortItemsTest, DistinctItemsDenseInTheirSpan) {
  std::mt19937 rng(12);
  for (const std::size_t size : std::vector<std::size_t>{11, 12, 13, 100, 1000, 4095, 5000}) {
    // Spans of one value an item, up to the most words of marks a set may use
    // (64 values an item below 4,096 items, 32 from there on, past the
    // counts' quarter), and one past it; starting below zero so that keys
    // cross the sign bit.
    for (const std::size_t span : {size, 32 * size - 1, 32 * size, 32 * size + 1, 64 * size - 1,
                                   64 * size, 64 * size + 1, std::size_t{65536}}) {
      for (const bool repeat : {false, true}) {
        std::vector<Item> values(span);
        for (std::size_t i = 0; i < span; ++i) values[i] = static_cast<Item>(i) - 40;
        std::shuffle(values.begin(), values.end(), rng);
        std::vector<Item> items(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(size));
        if (repeat) items.back() = items.front();
        std::vector<Item> expected = items;
        std::sort(expected.begin(), expected.end());
        SortItems(items);
        ASSERT_EQ(items, expected)
            << size << " items over " << span << " values, repeat " << repeat;
      }
    }
  }
}

}  // namespace
}  // namespace itemsort
