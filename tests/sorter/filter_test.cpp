// The indexed containment filter against the plain all-pairs reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <span>
#include <string>

#include "closed_families.h"
#include "filter/containment_filter.h"
#include "order/order.h"
#include "read/read.h"
#include "run.h"

namespace itemsort {
namespace {

// Small random collections: few distinct items so that containment, repeats
// and duplicates are common; negative items and empty lines mixed in.
std::string RandomInput(std::mt19937& rng) {
  const int lines = std::uniform_int_distribution<>(0, 60)(rng);
  const int spread = std::uniform_int_distribution<>(1, 12)(rng);
  const int longest = std::uniform_int_distribution<>(0, 9)(rng);
  std::uniform_int_distribution<> item(-spread / 3, spread);
  std::string text;
  for (int l = 0; l < lines; ++l) {
    const int size = std::uniform_int_distribution<>(0, longest)(rng);
    for (int k = 0; k < size; ++k) text += std::to_string(item(rng)) + " ";
    text += '\n';
  }
  return text;
}

// The holder lists alone, without the table of all subsets that inputs over
// few items take.
KeepFlags ListsOnlyFilter(const ItemTable& ordered, ItemBounds range,
                          const FilterOptions& options) {
  FilterOptions changed = options;
  changed.grain = 0;
  changed.superset_table = false;
  return IndexedContainmentFilter(ordered, range, changed);
}

TEST(FilterTest, IndexedEqualsPlainOnRandomInputs) {
  std::mt19937 rng(20261230);
  for (int round = 0; round < 3000; ++round) {
    const std::string input = RandomInput(rng);
    SCOPED_TRACE(input);
    const std::string expected = SortItemSets(input, PlainContainmentFilter);
    ASSERT_EQ(SortItemSets(input, IndexedContainmentFilter), expected);
    ASSERT_EQ(SortItemSets(input, ListsOnlyFilter), expected);
  }
}

// Many sets over a mix of frequent and rare items: long holder lists beside
// short ones.
TEST(FilterTest, IndexedEqualsPlainOnLargerMixedInputs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string input;
    std::uniform_int_distribution<> size(0, 12), common(0, 15), rare(16, 3000), coin(0, 3);
    for (int l = 0; l < 1500; ++l) {
      for (int k = size(rng); k > 0; --k) {
        input += std::to_string(coin(rng) ? common(rng) : rare(rng)) + " ";
      }
      input += '\n';
    }
    ASSERT_EQ(SortItemSets(input, IndexedContainmentFilter),
              SortItemSets(input, PlainContainmentFilter))
        << "round " << round;
  }
}

using Strategy = FilterOptions::GroupStrategy;

// The filter in the smallest slices and blocks, with or without the table of
// all subsets, each group in the strategy `S`.
template <bool kSupersetTable, Strategy S>
KeepFlags FinestFilter(const ItemTable& ordered, ItemBounds range, const FilterOptions& options) {
  FilterOptions changed = options;
  changed.grain = 1;
  changed.superset_table = kSupersetTable;
  changed.group_strategy = S;
  return IndexedContainmentFilter(ordered, range, changed);
}
constexpr ContainmentFilter FinestIndexedFilter = FinestFilter<true, Strategy::kByCost>;
constexpr ContainmentFilter FinestListsOnlyFilter = FinestFilter<false, Strategy::kByCost>;
constexpr ContainmentFilter kEveryFinestFilter[] = {
    FinestIndexedFilter, FinestListsOnlyFilter, FinestFilter<false, Strategy::kHashed>,
    FinestFilter<false, Strategy::kBitSliced>, FinestFilter<false, Strategy::kTableBitSets>};

// Small inputs cut into the smallest slices, so that they take every parallel
// path: sets shared out, holder lists built in several ranges and in slices,
// groups with many holders split between tasks and blocks, the subset
// table's passes, and each strategy for the groups.
TEST(FilterTest, IndexedInFinestSlicesEqualsPlain) {
  std::mt19937 rng(31);
  for (int round = 0; round < 120; ++round) {
    std::string input = RandomInput(rng);
    if (round % 2) {
      std::uniform_int_distribution<> size(0, 8), item(0, 40);
      for (int l = 0; l < 400; ++l) {
        for (int k = size(rng); k > 0; --k) input += std::to_string(item(rng)) + " ";
        input += '\n';
      }
    }
    const std::string expected = SortItemSets(input, PlainContainmentFilter);
    // Each strategy forced on a part of the larger inputs, where groups are large.
    const std::size_t filters = round % 8 == 1 ? std::size(kEveryFinestFilter) : 2;
    for (unsigned threads : {1u, 2u, 7u}) {
      for (const ContainmentFilter filter : std::span(kEveryFinestFilter).first(filters)) {
        ASSERT_EQ(SortItemSets(input, filter, 64, threads, Grains::Finest()), expected)
            << "round " << round << ", " << threads << " threads\n"
            << input;
      }
    }
  }
}

// The lists with the default grains, and every strategy at the finest grains,
// each on one thread and on several, equal the plain filter on `input`.
void ExpectEveryStrategyEqualsPlain(const std::string& input) {
  const std::string expected = SortItemSets(input, PlainContainmentFilter);
  for (unsigned threads : {1u, 4u}) {
    ASSERT_EQ(SortItemSets(input, ListsOnlyFilter, 1 << 20, threads), expected);
    for (const ContainmentFilter filter : kEveryFinestFilter) {
      ASSERT_EQ(SortItemSets(input, filter, 1 << 20, threads, Grains::Finest()), expected)
          << threads << " threads";
    }
  }
}

// Dense sets of varying size over few items, where holders mostly hold a
// lookup's second item too: groups large enough to be weighed, some taking
// bit sets and others the hash in one run, at the default and finest grains.
TEST(FilterTest, DenseGroupsInEitherStrategyEqualPlain) {
  std::mt19937 rng(2027);
  for (const int items : {30, 60}) {
    SCOPED_TRACE(std::to_string(items) + " items");
    std::string input;
    std::vector<int> pool(static_cast<std::size_t>(items));
    for (int i = 0; i < items; ++i) pool[static_cast<std::size_t>(i)] = i;
    std::uniform_int_distribution<> size(3, items / 2);
    for (int l = 0; l < 1500; ++l) {
      std::shuffle(pool.begin(), pool.end(), rng);
      for (int k = size(rng); k > 0; --k)
        input += std::to_string(pool[static_cast<std::size_t>(k)]) + " ";
      input += '\n';
    }
    ExpectEveryStrategyEqualsPlain(input);
  }
}

// Items in two classes: most large sets draw from one class, so the holders
// of a lookup's rarest item mostly lack its items of the other class and
// whole groups are ruled out at once; the few large sets that mix the two
// must still be found as holders, early or late among a group's holders.
TEST(FilterTest, ItemsInClassesEqualPlain) {
  std::mt19937 rng(1618);
  for (const int mixed_large : {0, 3, 40}) {
    std::string input;
    std::vector<int> pool(8);
    std::uniform_int_distribution<> coin(0, 1), line_kind(0, 999);
    const auto draw = [&](int cls, int count) {
      for (int i = 0; i < 8; ++i) pool[static_cast<std::size_t>(i)] = cls * 100 + i;
      std::shuffle(pool.begin(), pool.end(), rng);
      for (int k = 0; k < count; ++k)
        input += std::to_string(pool[static_cast<std::size_t>(k)]) + " ";
    };
    for (int l = 0; l < 2000; ++l) {
      const int one = coin(rng), kind = line_kind(rng);
      if (kind < mixed_large) {
        draw(one, 4);
        draw(1 - one, 3);
      } else if (kind < 500) {
        draw(one, 7);
      } else {
        draw(one, 3);
        draw(1 - one, 2);
      }
      input += '\n';
    }
    SCOPED_TRACE(std::to_string(mixed_large) + " mixed large sets in 1000");
    ExpectEveryStrategyEqualsPlain(input);
  }
}

// Sets that hold no other, as a miner's maximal sets are, over frequent
// and rare items, with subsets of some of them mixed in (one item short, so
// held by the class just before theirs, or shorter) and pairs, some from the
// sets and some at random: most lookups fail on a pair of their items that no
// larger set holds together, and the rest must still find their holders.
TEST(FilterTest, MaximalSetsWithSomeSubsetsEqualPlain) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<> size(3, 9), frequent(0, 29), rare(30, 79), coin(0, 3);
  std::vector<std::vector<int>> sets;
  for (int l = 0; l < 1200; ++l) {
    std::vector<int> set;
    for (int k = size(rng); k > 0; --k) set.push_back(coin(rng) ? frequent(rng) : rare(rng));
    sets.push_back(set);
  }
  std::string input;
  for (const std::vector<int>& set : sets) {
    for (const int x : set) input += std::to_string(x) + " ";
    input += '\n';
  }
  std::uniform_int_distribution<std::size_t> which(0, sets.size() - 1);
  for (int l = 0; l < 300; ++l) {
    std::vector<int> set = sets[which(rng)];
    std::shuffle(set.begin(), set.end(), rng);
    const std::size_t keep = l % 3 == 0 ? 2 : set.size() - 1 - static_cast<std::size_t>(l % 2);
    for (std::size_t k = 0; k < keep; ++k) input += std::to_string(set[k]) + " ";
    input += '\n';
    input += std::to_string(frequent(rng)) + " " + std::to_string(frequent(rng)) + "\n";
  }
  ExpectEveryStrategyEqualsPlain(input);
}

// Slices of 32 lookups, which give the table's bit sets 16 KB: enough for
// the few large sets at the front of a table, not for the whole table.
KeepFlags FrontTableFilter(const ItemTable& ordered, ItemBounds range,
                           const FilterOptions& options) {
  FilterOptions changed = options;
  changed.grain = 32;
  return IndexedContainmentFilter(ordered, range, changed);
}

// A few large sets of 60 of 300 (or of 100) items before many small ones of
// the first 30: the large sets settle the lookups they hold through bit sets
// of their own, and the small sets still hold each other through the holder
// lists, which begin past the front (in one slice of the sets, or, over 100
// items, in several).
TEST(FilterTest, LargeSetsAtTheFront) {
  std::mt19937 rng(99);
  for (const int large_items : {300, 100}) {
    SCOPED_TRACE(std::to_string(large_items) + " items in the large sets");
    std::vector<int> pool(static_cast<std::size_t>(large_items));
    for (int i = 0; i < large_items; ++i) pool[static_cast<std::size_t>(i)] = i;
    std::uniform_int_distribution<> small(2, 8);
    std::string input;
    for (int l = 0; l < 2100; ++l) {
      const bool large = l < 100;
      std::shuffle(pool.begin(), pool.begin() + (large ? large_items : 30), rng);
      for (int k = large ? 60 : small(rng); k > 0; --k) {
        input += std::to_string(pool[static_cast<std::size_t>(k)]) + " ";
      }
      input += '\n';
    }
    // The first set past the front, the only holder of a lookup.
    input += "1000 0 1 2 3 4 5 6 7\n1000 3\n";
    const std::string expected = SortItemSets(input, PlainContainmentFilter);
    for (unsigned threads : {1u, 4u}) {
      ASSERT_EQ(SortItemSets(input, FrontTableFilter, 1 << 20, threads), expected)
          << threads << " threads";
    }
    ExpectEveryStrategyEqualsPlain(input);
  }
}

// Sets over a handful of items, with a repeat, so that sets of their own
// size may hold them: of one size, which the table of all subsets answers,
// or (17 items) of varied sizes and half without repeats, which a bit per
// subset answers in one pass; the holder lists must agree with them and
// with the plain filter. By default most are settled by their distinct
// items first; a forced strategy leaves every one to the table or the bits.
TEST(FilterTest, FewItemsWithRepeatsInEveryWay) {
  std::mt19937 rng(5);
  for (const int items : {6, 11, 17, 22}) {
    const bool varied = items == 17;
    std::string input;
    std::uniform_int_distribution<> item(0, items - 1), size(1, items / 2 - 1), coin(0, 1);
    for (int l = 0; l < (varied ? 4000 : 1200); ++l) {
      std::string line = std::to_string(item(rng));
      if (!varied || coin(rng)) line += " " + line;
      for (int k = varied ? size(rng) : items / 2 - 1; k > 0; --k) {
        line += " " + std::to_string(item(rng));
      }
      input += line + "\n";
    }
    const std::string expected = SortItemSets(input, PlainContainmentFilter);
    // Up to four threads the bit per subset answers, on more the holder lists.
    for (unsigned threads : {1u, 4u, 5u}) {
      for (const ContainmentFilter filter :
           {IndexedContainmentFilter, ListsOnlyFilter, FinestIndexedFilter,
            FinestFilter<true, Strategy::kHashed>}) {
        ASSERT_EQ(SortItemSets(input, filter, 1 << 20, threads), expected)
            << items << " items, " << threads << " threads";
      }
    }
  }
}

// Items over the whole 32-bit range, most of them once, some in many sets:
// enough of them that the items that occur once are screened out before
// numbering, and the rest still find their containers.
TEST(FilterTest, WideItemsMostlyOnce) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max());
  std::vector<std::int32_t> pool(300);
  for (auto& x : pool) x = any(rng);
  std::uniform_int_distribution<> size(1, 16), pick(0, 299), coin(0, 2);
  std::string input;
  for (int l = 0; l < 9000; ++l) {
    for (int k = size(rng); k > 0; --k) {
      input += std::to_string(coin(rng) ? any(rng) : pool[static_cast<std::size_t>(pick(rng))]);
      input += ' ';
    }
    input += '\n';
  }
  const std::string expected = SortItemSets(input, PlainContainmentFilter);
  ASSERT_EQ(SortItemSets(input, IndexedContainmentFilter), expected);
  ASSERT_EQ(SortItemSets(input, FinestListsOnlyFilter, 1 << 20, 4), expected);
}

// Families closed under subsets and nested chains, where the sets one item
// smaller than another go before any index is built, in some rounds with
// sparse sets at the head of the classes, whose sample turns that pass off
// for the rest of them; in the finest slices too.
TEST(FilterTest, ClosedFamiliesAndChainsEqualPlain) {
  std::mt19937 rng(808);
  for (int round = 0; round < 4; ++round) {
    const std::string input = FamiliesAndChains(rng, round % 2 ? 400 : 0);
    const std::string expected = SortItemSets(input, PlainContainmentFilter);
    ASSERT_EQ(SortItemSets(input, IndexedContainmentFilter), expected) << "round " << round;
    for (const unsigned threads : {1u, 3u}) {
      for (const ContainmentFilter filter : {FinestIndexedFilter, FinestListsOnlyFilter}) {
        ASSERT_EQ(SortItemSets(input, filter, 64, threads, Grains::Finest()), expected)
            << "round " << round << ", " << threads << " threads";
      }
    }
  }
}

// A family closed under subsets, where every set no set of one item more
// holds is maximal; and one with the sets of 3 holding a set of 2 taken out,
// where that set is held only by larger sets.
TEST(FilterTest, FamiliesClosedOrNotUnderSubsetsEqualPlain) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 8; ++round) {
    const std::string input = ClosedFamily(rng, 1 + round / 2, round % 2 == 1);
    const std::string expected = SortItemSets(input, PlainContainmentFilter);
    for (const unsigned threads : {1u, 3u}) {
      ASSERT_EQ(SortItemSets(input, FinestIndexedFilter, 64, threads, Grains::Finest()), expected)
          << "round " << round << ", " << threads << " threads";
    }
    ASSERT_EQ(SortItemSets(input, IndexedContainmentFilter), expected) << "round " << round;
  }
}

// Families where every set of one or two items but one is held by a set of
// one item more: the index stops at the last set left to look up, and every
// strategy after the pass must keep to the sets before it; over few items
// and over too many for a table of their subsets.
TEST(FilterTest, LookupsEndingBeforeTheTableEndEqualPlain) {
  std::mt19937 rng(77);
  for (const int items : {12, 40}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::to_string(items) + " items, round " + std::to_string(round));
      const std::string input = ClosedFamily(rng, 4 + 2 * round, true, items);
      ExpectEveryStrategyEqualsPlain(input);
      ASSERT_EQ(SortItemSets(input, IndexedContainmentFilter, 1 << 20, 4),
                SortItemSets(input, PlainContainmentFilter));
    }
  }
}

// The ordered table of `input`, as the filter is handed it.
ItemTable OrderedTable(const std::string& input) {
  ItemTable table = ReadItemSets(input);
  OrderSets(table, ItemRange(table));
  return table;
}

// Settled sets keep their flags however they stand to each other, and still
// hold the sets after them; at every count of them, on every path.
TEST(FilterTest, SettledSetsAreContainersOnly) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 80; ++round) {
    const ItemTable table = OrderedTable(RandomInput(rng));
    const ItemBounds range = ItemRange(table);
    const std::size_t n = table.size();
    for (const std::size_t settled : {std::size_t{1}, n / 3, n / 2 + 1, n}) {
      if (settled > n) continue;
      FilterOptions options;
      options.settled = settled;
      const KeepFlags expected = PlainContainmentFilter(table, range, options);
      for (std::size_t k = 0; k < settled; ++k) ASSERT_EQ(expected[k], 1) << k;
      for (const unsigned threads : {1u, 3u}) {
        for (const bool superset_table : {true, false}) {
          options.threads = threads;
          options.grain = threads > 1 ? 1 : 0;
          options.superset_table = superset_table;
          ASSERT_EQ(IndexedContainmentFilter(table, range, options), expected)
              << "round " << round << ", settled " << settled << ", " << threads << " threads";
        }
      }
    }
  }
}

// Families closed under subsets or nearly, handed to the filter as ordered,
// with what takes them off the walk over the family as a trie: copies of
// sets (the tool drops them before the filter), empty sets, a set with a
// repeated item; and a few settled sets, which the lookups among the sets
// the one-less pass leaves must keep to. In the finest slices, on one and
// three threads.
TEST(FilterTest, NearlyClosedFamiliesFromTheOrderEqualPlain) {
  std::mt19937 rng(2718);
  for (int round = 0; round < 16; ++round) {
    std::string input = ClosedFamily(rng, 2 + round % 3, round % 2 == 1, round % 8 < 4 ? 9 : 30);
    const int extra = round / 2 % 4;
    if (extra == 1) input += "\n\n";
    if (extra == 2) input += input.substr(0, input.find('\n', input.size() / 3) + 1);
    if (extra == 3) input += "3 3 6\n";
    SCOPED_TRACE("round " + std::to_string(round));
    const ItemTable table = OrderedTable(input);
    const ItemBounds range = ItemRange(table);
    for (const std::size_t settled : {std::size_t{0}, std::size_t{1}, table.size() / 8}) {
      FilterOptions options;
      options.settled = settled;
      const KeepFlags expected = PlainContainmentFilter(table, range, options);
      for (const unsigned threads : {1u, 3u}) {
        options.threads = threads;
        options.grain = 1;
        ASSERT_EQ(IndexedContainmentFilter(table, range, options), expected)
            << "settled " << settled << ", " << threads << " threads";
      }
    }
  }
}

// The reader sees the input cut at every place, as from a pipe.
TEST(ReaderTest, ChunkingChangesNothing) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    std::string input = RandomInput(rng);
    if (round % 3 == 0 && !input.empty()) input.pop_back();  // no final newline
    if (round % 5 == 0) input += "12 x 3\r\n  -4 +5\t";
    const std::string expected = SortItemSets(input, nullptr);
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 64u}) {
      ASSERT_EQ(SortItemSets(input, nullptr, chunk), expected) << "chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace itemsort
