// The reader: lines to sets, cut anywhere by the reads, with nothing reserved up front.
#include "read/read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run.h"

namespace itemsort {
namespace {

using Sets = std::vector<std::vector<Item>>;

Sets SetsOf(const ItemTable& table) {
  Sets sets;
  for (std::size_t i = 0; i < table.size(); ++i)
    sets.emplace_back(table[i].begin(), table[i].end());
  return sets;
}

// Text with no integer reaches the later stages with no item array at all,
// as standard input from a pipe does; they must not hand its null to memcpy.
TEST(ReadTest, LinesWithoutItemsLeaveNoItemArray) {
  for (const char* text : {"\n", "\n\n", "x\n-\n \t\n", "\nfoo"}) {
    SCOPED_TRACE(text);
    const ItemTable table = ReadItemSets(text);
    EXPECT_EQ(table.items.data(), nullptr);
    EXPECT_EQ(table.items.size(), 0u);
    EXPECT_EQ(SortItemSets(text, nullptr), std::string(table.size(), '\n'));
  }
}

// Every cut of the text between blocks, a line spanning several blocks
// included; on several threads each block is cut again into pieces.
TEST(ReadTest, SameSetsWhereverTheBlocksEnd) {
  const std::string text =
      "5 3 9\n\n-12 +7 007\n1 2 3 4 5 6 7 8 9 10\n 42 x 1\n2147483647 -2147483648";
  const Sets expected = {{3, 5, 9},   {},
                         {-12, 7, 7}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                         {42},        {-2147483647 - 1, 2147483647}};
  for (unsigned threads : {1u, 2u, 3u, 16u}) {
    for (std::size_t chunk = 1; chunk <= text.size() + 1; ++chunk) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, blocks of " << chunk);
      EXPECT_EQ(SetsOf(ReadItemSets(text, chunk, threads, Grains::Finest())), expected);
    }
  }
}

// Giant sets (from 2,000 items here) found by parallel pieces are entered in
// order, beside normal ones.
TEST(ReadTest, GiantSetsFromPieces) {
  std::string text;
  Sets expected;
  for (int line = 0; line < 40; ++line) {
    expected.emplace_back();
    for (int k = line % 7 * 1000; k-- > 0;) expected.back().push_back(k % 10);
    std::sort(expected.back().begin(), expected.back().end());
    for (Item x : expected.back()) text += std::to_string(x) + ' ';
    text += '\n';
  }
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    const ItemTable table = ReadItemSets(text, 5000, threads, Grains::Finest(), 2000);
    EXPECT_EQ(SetsOf(table), expected);
  }
}

}  // namespace
}  // namespace itemsort
