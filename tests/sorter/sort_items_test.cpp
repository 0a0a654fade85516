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
  // Sizes around the switch to linear passes; spreads that count (a tenth or a
  // twelfth of the items), that take one, two or three radix digits, and the
  // whole range; negative values, many repeats.
  for (const std::size_t size : {0u, 1u, 100u, 4095u, 4096u, 4097u, 70000u}) {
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

}  // namespace
}  // namespace itemsort
