// The trie walk that settles families closed under subsets, on its own.
#include "filter/internal/closed_family.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "closed_families.h"
#include "filter/containment_filter.h"
#include "ordered_table.h"

namespace itemsort {
namespace {

// The flags the filter hands the walk: twins and empty sets after the first
// dropped, sets with repeats after the first to look up among all before
// (3), the first class kept, the rest to look up (2).
std::vector<std::uint8_t> LookupFlags(const ItemTable& table) {
  std::vector<std::uint8_t> keep(table.size(), 1);
  for (std::size_t p = 1; p < table.size(); ++p) {
    const ItemSpan set = table[p];
    if (set.empty() || std::ranges::equal(set, table[p - 1])) {
      keep[p] = 0;
    } else if (std::adjacent_find(set.begin(), set.end()) != set.end()) {
      keep[p] = 3;
    } else if (set.size() < table[0].size()) {
      keep[p] = 2;
    }
  }
  return keep;
}

// Runs the walk on `input` on one and on three threads in the finest slices:
// whether it settles the table must be `settles`; if so, every flag is the
// plain filter's, if not, the flags are as they were.
void ExpectWalk(const std::string& input, bool settles) {
  const ItemTable table = OrderedTable(input);
  const KeepFlags expected = PlainContainmentFilter(table, ItemRange(table), {});
  for (const unsigned threads : {1u, 3u}) {
    const SetCopy copy(table, threads, 1);
    const std::vector<std::uint8_t> before = LookupFlags(table);
    std::vector<std::uint8_t> keep = before;
    ASSERT_EQ(SettleClosedFamily(copy, ClassBegins(table), keep, threads, 1), settles)
        << threads << " threads";
    if (settles) {
      EXPECT_EQ(keep, expected) << threads << " threads";
    } else {
      EXPECT_EQ(keep, before) << threads << " threads";
    }
  }
}

TEST(ClosedFamilyTest, SettlesExactlyTheFamiliesClosedUnderSubsets) {
  const struct {
    const char* input;
    bool settles;
  } cases[] = {
      {"1 2\n1\n2\n", true},
      {"1 2 3\n1 2\n1 3\n2 3\n1\n2\n3\n", true},
      {"1 2 3\n2 3 4\n1 2\n1 3\n2 3\n2 4\n3 4\n1\n2\n3\n4\n", true},
      {"-3 -1\n-3\n-1\n", true},
      {"1 2\n1\n2\n\n\n", true},                        // empty sets at the end
      {"6 6\n5 6\n5\n6\n", true},                       // repeats in the first set only
      {"1 2 3\n1 2\n1 3\n1\n2\n3\n", false},            // a subset less one item missing
      {"1 2\n2\n", false},                              // a prefix missing
      {"1 2 3\n1\n2\n3\n", false},                      // a size missing
      {"1 2\n1 2\n1\n2\n", false},                      // a twin
      {"5 6 7\n5 5\n5 6\n5 7\n6 7\n5\n6\n7\n", false},  // repeats after the first set
      {"1 2\n3 4\n1\n2\n3\n", false},                   // the last set's subset missing
      {"1\n2\n", false},                                // one class: nothing to settle
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ExpectWalk(c.input, c.settles);
  }
}

// Every subset of random patterns, over few items, where patterns share many
// subsets, and over many; with a class's sets holding two items taken out,
// where the walk has to give up.
TEST(ClosedFamilyTest, RandomFamiliesClosedOrNot) {
  std::mt19937 rng(99);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool missing = round % 2 == 1;
    ExpectWalk(ClosedFamily(rng, 1 + round / 2, missing, round % 4 < 2 ? 8 : 40), !missing);
  }
}

}  // namespace
}  // namespace itemsort
