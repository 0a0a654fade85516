// The order of a whole table: true sizes first, then the coded items, whatever their width.
#include "order/order.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The table's order, built from the sets' items laid out in reverse when
// `reversed` (the extents then run against the items), on `threads` threads
// with every grain 1.
Sets OrderedOn(const Sets& sets, unsigned threads, bool reversed) {
  ItemTable table;
  std::vector<std::uint64_t> begins(sets.size());
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const std::size_t i = reversed ? sets.size() - 1 - k : k;
    begins[i] = table.items.size();
    for (Item x : sets[i]) table.items.push_back(x);
  }
  for (std::size_t i = 0; i < sets.size(); ++i) {
    table.sets.push_back(table.MakeExtent(begins[i], sets[i].size()));
  }
  OrderSets(table, ItemRange(table), threads, Grains::Finest(), SetPlaces::kFree);
  Sets out;
  for (std::size_t i = 0; i < table.size(); ++i) out.emplace_back(table[i].begin(), table[i].end());
  return out;
}

// Mostly short sets among longer ones, for each code width: a set whose codes
// fit in eight bytes is sorted by them alone and its items written back, the
// longer sets' items moved down before them. Repeats, empty sets and items
// laid out against the sets' order (which keeps every set on its extent) are
// mixed in.
TEST(OrderSetsTest, ShortSetsAmongLongerOnes) {
  for (const Item spread : {Item{50}, Item{3000}, Item{2000000000}}) {
    Sets sets;
    std::uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1103515245u + 12345u; };
    for (int k = 0; k < 400; ++k) {
      std::vector<Item> set(next() % 16 == 0 ? 3 + next() % 9 : next() % 3);
      for (Item& x : set) x = static_cast<Item>(next() % 5) * (spread / 5) - spread / 2;
      std::sort(set.begin(), set.end());
      sets.push_back(set);
      if (k % 10 == 0) sets.push_back(set);
    }
    Sets expected = sets;
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return a.size() != b.size() ? a.size() > b.size() : a > b;
    });
    for (const unsigned threads : {1u, 4u}) {
      for (const bool reversed : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "spread " << spread << ", " << threads
                                          << " threads, reversed " << reversed);
        EXPECT_EQ(OrderedOn(sets, threads, reversed), expected);
      }
    }
  }
}

}  // namespace
}  // namespace itemsort
