// Dropping repeated sets from an ordered table, on one thread and in many slices.
#include "order/drop_repeats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace itemsort {
namespace {

using Sets = std::vector<std::vector<Item>>;

// The sets left; `scattered` lays the items out last set first, as reading
// leaves them for a table in another order. Without giants the items left
// must lie back to back in table order.
Sets Dropped(const Sets& sets, unsigned threads, std::uint64_t giant_size, bool scattered) {
  ItemTable table(giant_size);
  std::vector<Extent> extents(sets.size());
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const std::size_t i = scattered ? sets.size() - 1 - k : k;
    const std::uint64_t begin = table.items.size();
    for (Item x : sets[i]) table.items.push_back(x);
    table.AddSet(begin);
    extents[i] = table.sets[k];
  }
  std::copy(extents.begin(), extents.end(), table.sets.begin());
  DropRepeatedSets(table, threads, Grains::Finest());
  Sets out;
  bool giants = false;
  for (std::size_t i = 0; i < table.size(); ++i) {
    out.emplace_back(table[i].begin(), table[i].end());
    giants |= table.IsGiant(table[i].size());
  }
  if (scattered && !giants) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < table.size(); at += table[i++].size()) {
      EXPECT_EQ(table[i].data(), table.items.data() + at) << "set " << i << " out of place";
    }
    EXPECT_EQ(at, table.items.size());
  }
  return out;
}

// Each case is in the tool's order. With the finest grains every set is a
// slice of its own on several threads, so runs of copies cross slices; with
// giants from one item every size goes through the side list, and the items
// stay where they are; scattered items are gathered.
TEST(DropRepeatedSetsTest, KeepsTheFirstOfEachRunOfCopies) {
  const Sets cases[] = {
      {},
      {{5}},
      {{}, {}, {}},
      {{7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 8}, {7, 8}},
      {{1, 2, 3}, {1, 2}, {1, 2}, {1, 3}, {1}, {1}, {}, {}},
      {{9, 9}, {9, 8}, {9, 8}, {9, 9}, {9, 9}, {4}, {4}, {3}},
      {{2, 3, 4}, {2, 3, 5}, {1}, {2}, {3}},
  };
  for (const Sets& sets : cases) {
    Sets expected = sets;
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    for (const unsigned threads : {1u, 3u}) {
      for (const std::uint64_t giant_size : {std::uint64_t{1}, ItemTable::kGiantSize}) {
        for (const bool scattered : {false, true}) {
          SCOPED_TRACE(::testing::PrintToString(sets) + " threads " + std::to_string(threads) +
                       " giants from " + std::to_string(giant_size) +
                       (scattered ? " scattered" : ""));
          EXPECT_EQ(Dropped(sets, threads, giant_size, scattered), expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace itemsort
