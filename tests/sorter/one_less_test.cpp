// The pass that drops sets a set of one item more holds, on its own.
#include "filter/internal/one_less.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "closed_families.h"
#include "ordered_table.h"

namespace itemsort {
namespace {

// The pass's result on `table`, every set to look up but the first, the
// empty ones and the twins (copies of the set before), as the filter marks
// them: whatever precedes an empty set holds it, and a twin's copy holds it.
OneLessResult RunPass(const ItemTable& table, unsigned threads, std::size_t grain,
                      std::vector<std::uint8_t>& keep) {
  const SetCopy copy(table, threads, grain);
  keep.resize(table.size());
  for (std::size_t p = 0; p < table.size(); ++p) {
    const bool twin = p > 0 && std::ranges::equal(table[p], table[p - 1]);
    keep[p] = twin ? 0 : p == 0 || table[p].empty() ? 1 : 2;
  }
  return DropOneLessSets(copy, ClassBegins(table), keep, {threads, grain, 77});
}

// The flags after the pass, marked as RunPass does.
std::vector<std::uint8_t> Pass(const ItemTable& table, unsigned threads, std::size_t grain,
                               std::size_t& dropped) {
  std::vector<std::uint8_t> keep;
  dropped = RunPass(table, threads, grain, keep).dropped;
  return keep;
}

// Exactly the sets equal to a set one item larger less one of its items go,
// however the work is cut.
TEST(OneLessTest, DropsExactlyTheSetsOneItemSmallerThanAnother) {
  std::mt19937 rng(5);
  const ItemTable table = OrderedTable(FamiliesAndChains(rng));
  std::set<std::vector<Item>> one_less;
  for (std::size_t q = 0; q < table.size(); ++q) {
    const ItemSpan t = table[q];
    for (std::size_t i = 0; i < t.size(); ++i) {
      std::vector<Item> s(t.begin(), t.end());
      s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
      one_less.insert(s);
    }
  }
  one_less.erase(std::vector<Item>{});
  const auto twin = [&](std::size_t p) { return std::ranges::equal(table[p], table[p - 1]); };
  std::size_t expected_drops = 0;
  for (std::size_t p = 1; p < table.size(); ++p) {
    expected_drops += !twin(p) && one_less.count({table[p].begin(), table[p].end()}) != 0;
  }
  ASSERT_GT(expected_drops, table.size() / 2);
  const std::pair<unsigned, std::size_t> cuts[] = {{1, 1}, {1, std::size_t{1} << 14}, {4, 1}};
  for (const auto& [threads, grain] : cuts) {
    std::size_t dropped = 0;
    const std::vector<std::uint8_t> keep = Pass(table, threads, grain, dropped);
    EXPECT_EQ(dropped, expected_drops) << threads << " threads, grain " << grain;
    for (std::size_t p = 1; p < table.size(); ++p) {
      const bool held = twin(p) || one_less.count({table[p].begin(), table[p].end()}) != 0;
      const int expected = held ? 0 : table[p].empty() ? 1 : 2;
      ASSERT_EQ(keep[p], expected) << "set " << p << ", " << threads << " threads";
    }
  }
}

// A class pair whose sample finds nothing is left alone past it, while the
// sample's own drops stand.
TEST(OneLessTest, SampleThatFindsNothingStopsThePair) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<> item(1000, 1'000'000);
  for (const bool in_sample : {false, true}) {
    std::string input;
    for (int l = 0; l < 300; ++l) {
      input += LineOf({item(rng), item(rng), item(rng)}) + LineOf({item(rng), item(rng)});
    }
    // Low items sort last in their class, beyond the sample; high ones first.
    input += in_sample ? "2000001 2000002 2000003\n2000002 2000003\n" : "1 2 3\n2 3\n";
    const ItemTable table = OrderedTable(input);
    std::size_t dropped = 0;
    Pass(table, 1, 1, dropped);
    EXPECT_EQ(dropped, in_sample ? 1u : 0u) << (in_sample ? "in" : "past") << " the sample";
  }
}

// Pairs too small for a sample of their own are sampled together, one in 8
// whole: when those drop nothing, the other small pairs are left alone.
TEST(OneLessTest, SmallPairsAreSampledTogether) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<> item(1000, 1'000'000);
  // Sizes 20 down to 2, a few sets each: pair k holds sets of 20 - k items.
  std::string sparse;
  for (int size = 20; size >= 2; --size) {
    for (int l = 0; l < 4; ++l) {
      std::vector<int> set;
      for (int k = 0; k < size; ++k) set.push_back(item(rng));
      sparse += LineOf(set);
    }
  }
  const auto one_less_pair = [](int larger) {
    std::vector<int> set;
    for (int k = 1; k <= larger; ++k) set.push_back(k);
    std::string lines = LineOf(set);
    set.pop_back();
    return lines + LineOf(set);
  };
  for (const int pair : {0, 3}) {
    const ItemTable table = OrderedTable(sparse + one_less_pair(20 - pair));
    std::size_t dropped = 0;
    Pass(table, 1, 1, dropped);
    EXPECT_EQ(dropped, pair == 0 ? 1u : 0u) << "pair " << pair;
  }
}

// The family is taken as closed under subsets only when it is: every size
// down to 1, no repeated item, every set less any item present.
TEST(OneLessTest, ClosedOnlyWhenEverySubsetIsThere) {
  std::mt19937 rng(3);
  const std::string family = ClosedFamily(rng, 3, false);
  const struct {
    std::string input;
    bool closed;
  } cases[] = {
      {family, true},
      {family + "\n\n", true},
      {ClosedFamily(rng, 3, true), false},
      {family + "0 0 3\n", false},            // a repeated item
      {"1 2 3\n1 2\n1 3\n2 3\n", false},      // no sets of 1
      {"1 2 3 4\n1 2\n1\n2\n", false},        // no sets of 3
      {"1 2\n1\n2\n3 4\n3\n", false},         // 4 missing
      {"1 2 3\n1 2\n2 3\n1\n2\n3\n", false},  // 1 3 missing, 1 2 there
  };
  for (const auto& c : cases) {
    for (const unsigned threads : {1u, 3u}) {
      std::vector<std::uint8_t> keep;
      EXPECT_EQ(RunPass(OrderedTable(c.input), threads, 1, keep).closed, c.closed)
          << threads << " threads:\n"
          << c.input;
    }
  }
}

}  // namespace
}  // namespace itemsort
