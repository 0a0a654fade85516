// The order of a whole table: true sizes first, then the coded items, whatever their width.
#include "order/order.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "run.h"

namespace itemsort {
namespace {

using Sets = std::vector<std::vector<Item>>;

Sets Ordered(const Sets& sets, std::uint64_t giant_size = ItemTable::kGiantSize) {
  ItemTable table(giant_size);
  for (const auto& s : sets) {
    const std::uint64_t begin = table.items.size();
    for (Item x : s) table.items.push_back(x);
    table.AddSet(begin);
  }
  OrderSets(table, ItemRange(table));
  Sets out;
  for (std::size_t i = 0; i < table.size(); ++i) out.emplace_back(table[i].begin(), table[i].end());
  return out;
}

// Each case is given in the expected order and ordered from its reverse. The
// ranges pick 1-, 2- and 4-byte codes; long sets tie on their first eight
// coded bytes so that the rest decides.
TEST(OrderSetsTest, SizesFirstThenDescendingItems) {
  const Sets cases[] = {
      {{1, 1, 1, 1, 1}, {9, 9, 9, 9}, {9}, {}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 7}},
      {{1000, 2000, 3000, 4000, 5}, {1000, 2000, 3000, 4000, 4}, {7, 7, 7, 7, 7}},
      {{INT_MAX, INT_MAX, 1}, {INT_MAX, INT_MIN, 0}, {INT_MIN, INT_MAX, 5}, {INT_MIN, INT_MIN, 0}},
      {{4, 4}, {4, 4}, {4, 3}, {}, {}},
  };
  for (const Sets& expected : cases) {
    SCOPED_TRACE(::testing::PrintToString(expected));
    EXPECT_EQ(Ordered(Sets(expected.rbegin(), expected.rend())), expected);
  }
}

// Giant sets keep their sizes aside; with giants starting at four items, sizes
// still decide before any item: a giant of four items with large items goes
// after one of five with small ones, and normal sets after every giant.
TEST(OrderSetsTest, GiantSetsOrderedBySizeFirst) {
  const Sets expected = {{1, 1, 1, 1, 1, 1},
                         {1, 1, 1, 1, 2},
                         {1, 1, 1, 1, 1},
                         {9, 9, 9, 9},
                         {8, 9, 9, 9},
                         {9, 9, 9},
                         {}};
  for (const std::uint64_t giant_size : std::vector<std::uint64_t>{1, 3, 4, 5}) {
    SCOPED_TRACE(giant_size);
    EXPECT_EQ(Ordered(Sets(expected.rbegin(), expected.rend()), giant_size), expected);
  }
}

}  // namespace
}  // namespace itemsort
