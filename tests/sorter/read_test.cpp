// The reader: lines to sets, cut anywhere by the reads, with nothing reserved up front.
#include "read/read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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

// Empty lines set aside are only counted, wherever blocks and slices cut
// the text; with giants from two items their places in the side list must
// follow the sets that close the gaps. Taking the count ends the setting
// aside: after the first block, empty lines go in the table again.
TEST(ReadTest, EmptyLinesSetAsideAreCounted) {
  const std::string text = "\n4 3\n\n \n1\n\n\n7 8 9\nx\n\n2 1\n5\n\n";
  const Sets all = SetsOf(ReadItemSets(text));
  Sets filled;
  std::copy_if(all.begin(), all.end(), std::back_inserter(filled),
               [](const auto& s) { return !s.empty(); });
  const std::uint64_t empty = all.size() - filled.size();
  for (unsigned threads : {1u, 3u, 16u}) {
    for (std::size_t chunk = 1; chunk <= text.size(); ++chunk) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, blocks of " << chunk);
      LineReader whole(TextSource(text, chunk), chunk, threads, Grains::Finest());
      whole.SetEmptySetsAside();
      ItemTable table(2);
      whole.ReadInto(table);
      EXPECT_EQ(SetsOf(table), filled);
      EXPECT_EQ(whole.TakeEmptySets(), empty);

      LineReader parted(TextSource(text, chunk), chunk, threads, Grains::Finest());
      parted.SetEmptySetsAside();
      ItemTable first(2);
      parted.ReadInto(first, 1);
      const Sets before = SetsOf(first);
      const std::uint64_t counted = parted.TakeEmptySets();
      parted.ReadInto(first);
      Sets rest = SetsOf(first);
      rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(before.size()));
      const auto empties_in = [](const Sets& sets) {
        return static_cast<std::uint64_t>(
            std::count(sets.begin(), sets.end(), std::vector<Item>{}));
      };
      EXPECT_EQ(empties_in(before), 0u);
      EXPECT_EQ(counted + empties_in(rest), empty);
      Sets joined = before;
      for (const auto& s : rest) {
        if (!s.empty()) joined.push_back(s);
      }
      EXPECT_EQ(joined, filled);
    }
  }
}

}  // namespace
}  // namespace itemsort
