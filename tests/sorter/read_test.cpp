// The reader: lines to sets, cut anywhere by the reads, with nothing reserved up front.
#include "read.h"

#include <gtest/gtest.h>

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

// Every cut of the text between reads, a line spanning several reads included.
TEST(ReadTest, SameSetsWhereverTheReadsEnd) {
  const std::string text =
      "5 3 9\n\n-12 +7 007\n1 2 3 4 5 6 7 8 9 10\n 42 x 1\n2147483647 -2147483648";
  const Sets expected = {{3, 5, 9},   {},
                         {-12, 7, 7}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                         {42},        {-2147483647 - 1, 2147483647}};
  for (std::size_t chunk = 1; chunk <= text.size(); ++chunk) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(SetsOf(ReadItemSets(text, chunk)), expected);
  }
}

}  // namespace
}  // namespace itemsort
