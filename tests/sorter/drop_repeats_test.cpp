// Dropping repeated sets from an ordered table, on one thread and in many slices.
#include "order/drop_repeats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace itemsort {
namespace {

using Sets = std::vector<std::vector<Item>>;

Sets Dropped(const Sets& sets, unsigned threads, std::uint64_t giant_size) {
  ItemTable table(giant_size);
  for (const auto& s : sets) {
    const std::uint64_t begin = table.items.size();
    for (Item x : s) table.items.push_back(x);
    table.AddSet(begin);
  }
  DropRepeatedSets(table, threads, Grains::Finest());
  Sets out;
  for (std::size_t i = 0; i < table.size(); ++i) out.emplace_back(table[i].begin(), table[i].end());
  return out;
}

// Each case is in the tool's order. With the finest grains every set is a
// slice of its own on several threads, so runs of copies cross slices; with
// giants from one item every size goes through the side list.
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
        SCOPED_TRACE(::testing::PrintToString(sets) + " threads " + std::to_string(threads) +
                     " giants from " + std::to_string(giant_size));
        EXPECT_EQ(Dropped(sets, threads, giant_size), expected);
      }
    }
  }
}

}  // namespace
}  // namespace itemsort
