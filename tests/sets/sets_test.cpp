// The API's positions and sets: equal to the tool's output byte for byte, stable among
// identical sets, and its errors.
#include <gtest/gtest.h>
#include <itemsort/sets.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/item_set.h"
#include "data_dirs.h"
#include "filter/containment_filter.h"
#include "read_file.h"
#include "run.h"

namespace itemsort {
namespace {

using Sets = std::vector<std::vector<std::int32_t>>;

ItemSets Flatten(const Sets& sets) {
  ItemSets flat;
  for (const auto& s : sets) {
    flat.items.insert(flat.items.end(), s.begin(), s.end());
    // Only the end of each set is appended, which relies on a new ItemSets already holding the
    // leading 0. {3, 1}, {2} gives offsets 0, 2, 3, and an empty set repeats the previous offset.
    flat.offsets.push_back(static_cast<std::int64_t>(flat.items.size()));
  }
  return flat;
}

// The sets as the tool reads and prints them: one line each, every item followed by a blank.
std::string Text(const Sets& sets) {
  std::string text;
  for (const auto& s : sets) {
    for (auto x : s) text += std::to_string(x) + ' ';
    text += '\n';
  }
  return text;
}

// The inverse of Flatten, so that results can be compared as nested vectors or turned into text
// for comparison with the tool's output.
Sets Unflatten(const ItemSets& flat) {
  Sets sets;
  for (std::size_t i = 0; i < flat.size(); ++i) sets.emplace_back(flat[i].begin(), flat[i].end());
  return sets;
}

// Sets with unsorted and repeated items, empty sets, copies of earlier sets, and items at
// both ends of the 32-bit range.
Sets RandomSets(unsigned seed, std::size_t n, std::int32_t spread) {
  std::mt19937 rng(seed);
  Sets sets;
  for (std::size_t i = 0; i < n; ++i) {
    // The emptiness test comes first because the copy below takes a remainder by sets.size(),
    // which must not be 0.
    if (!sets.empty() && rng() % 8 == 0) {
      sets.push_back(sets[rng() % sets.size()]);
      // The copy gets its items in a new order, so it matches the earlier set only once both are
      // sorted.
      std::shuffle(sets.back().begin(), sets.back().end(), rng);
      continue;
    }
    // Zero to six items, so about one in seven of these sets is empty.
    std::vector<std::int32_t> s(rng() % 7);
    for (auto& x : s) {
      const auto pick = rng() % 16;
      // One pick in 16 gives each end of the range. The others run from -spread / 4 upwards: a
      // spread of 4 gives -1 to 2, so negative items occur too. spread must be positive, as it is
      // the divisor.
      x = pick == 0 ? INT32_MIN
          : pick == 1
              ? INT32_MAX
              : static_cast<std::int32_t>(rng() % static_cast<unsigned>(spread)) - spread / 4;
    }
    sets.push_back(s);
  }
  return sets;
}

// The positions a plain reading gives: a stable sort by the set order, then every set
// dropped that an earlier kept one contains.
std::vector<std::int64_t> ModelPositions(Sets sets, bool maximal) {
  // The items are put in ascending order before Precedes and ContainedIn see them. sets is a
  // by-value parameter, so the caller's data keeps its order.
  for (auto& s : sets) std::sort(s.begin(), s.end());
  const auto at = [&](std::int64_t i) -> const std::vector<std::int32_t>& {
    return sets[static_cast<std::size_t>(i)];
  };
  std::vector<std::int64_t> order(sets.size());
  std::iota(order.begin(), order.end(), 0);
  // Stability keeps identical sets in input order, so the filter below keeps the first copy and
  // drops the later ones.
  std::stable_sort(order.begin(), order.end(),
                   [&](auto a, auto b) { return Precedes(at(a), at(b)); });
  if (!maximal) return order;
  std::vector<std::int64_t> kept;
  // Comparing with the kept sets is enough: a dropped set lies in some kept one, and so does
  // anything it contains.
  for (auto i : order) {
    const bool held =
        std::any_of(kept.begin(), kept.end(), [&](auto k) { return ContainedIn(at(i), at(k)); });
    if (!held) kept.push_back(i);
  }
  return kept;
}

struct Case {
  unsigned seed;
  std::size_t n;
  // How many different ordinary items there can be; small values give many identical and contained
  // sets.
  std::int32_t spread;
  unsigned threads;
};

class SetsApiTest : public ::testing::TestWithParam<Case> {};

TEST_P(SetsApiTest, SetsEqualTheToolsOutputAndPositionsTheModel) {
  const Case c = GetParam();
  const Sets sets = RandomSets(c.seed, c.n, c.spread);
  const ItemSets flat = Flatten(sets);
  const std::string text = Text(sets);
  // The text holds the items as generated, unsorted, so the tool and the API each do their own
  // sorting. A null filter makes the tool sort only; with the containment filter it also drops
  // contained sets.
  EXPECT_EQ(Text(Unflatten(SortedSets(flat.view(), c.threads))), SortItemSets(text, nullptr));
  EXPECT_EQ(Text(Unflatten(MaximalSets(flat.view(), c.threads))),
            SortItemSets(text, IndexedContainmentFilter));
  EXPECT_EQ(SortedPositions(flat.view(), c.threads), ModelPositions(sets, false));
  // The two inputs of 40000 sets skip this check; their maximal sets are still compared with the
  // tool's output above.
  if (c.n <= 3000) {  // the model's filter is quadratic
    EXPECT_EQ(MaximalPositions(flat.view(), c.threads), ModelPositions(sets, true));
  }
}

// Few distinct items make long runs of identical sets; 40000 sets split over threads.
INSTANTIATE_TEST_SUITE_P(Inputs, SetsApiTest,
                         ::testing::Values(Case{1, 0, 10, 1}, Case{2, 1, 10, 1}, Case{3, 300, 4, 1},
                                           Case{4, 3000, 50, 1}, Case{5, 3000, 6, 4},
                                           Case{6, 40000, 1000, 4}, Case{7, 40000, 5, 3},
                                           Case{8, 2000, 1 << 30, 2}));

TEST(SetsApi, EmptySetsComeLastInInputOrderAndOnlyTheFirstSurvivesAlone) {
  const ItemSets some = Flatten({{}, {3}, {}, {3}, {}});
  EXPECT_EQ(SortedPositions(some.view()), (std::vector<std::int64_t>{1, 3, 0, 2, 4}));
  // Set 3 repeats set 1, and the empty sets lie in any set, so one position is left.
  EXPECT_EQ(MaximalPositions(some.view()), (std::vector<std::int64_t>{1}));
  const ItemSets empties = Flatten({{}, {}, {}});
  // With nothing else to contain them, the first empty set is kept and it contains the other two.
  EXPECT_EQ(MaximalPositions(empties.view()), (std::vector<std::int64_t>{0}));
  EXPECT_EQ(MaximalSets(empties.view()).size(), 1u);
  const ItemSets none = Flatten({});
  EXPECT_TRUE(MaximalPositions(none.view()).empty());
  EXPECT_EQ(SortedSets(none.view()).size(), 0u);
}

TEST(SetsApi, RepeatedItemsCountInContainment) {
  const ItemSets sets = Flatten({{5}, {5, 5}, {6, 5}});
  // {5, 5} lies in {5, 6} (one 5 matches twice), and {5} in both.
  EXPECT_EQ(MaximalPositions(sets.view()), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(SortedPositions(sets.view()), (std::vector<std::int64_t>{2, 1, 0}));
}

TEST(SetsApi, AViewMayBeAWindowOfLargerArrays) {
  const std::vector<std::int32_t> items{9, 9, 2, 1, 7, 9};
  // The first offset need not be 0 nor the last one reach the end of items. Positions count the
  // view's own sets, so {2, 1} is 0 although its items start at index 2.
  const std::vector<std::int64_t> offsets{2, 4, 5};  // {2, 1} and {7}; the 9s lie outside
  const SetsView view{items, offsets};
  EXPECT_EQ(SortedPositions(view), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(Unflatten(SortedSets(view)), (Sets{{1, 2}, {7}}));
}

TEST(SetsApi, MalformedOffsetsThrowNamingThePosition) {
  const std::vector<std::int32_t> items{1, 2, 3};
  // The cases are no offsets at all, a negative start, an end before its start (set 1 would run
  // from 2 to 1) and an end past the items. Equal neighbours are no error, as they mean an empty
  // set.
  const struct {
    std::vector<std::int64_t> offsets;
    const char* says;
  } cases[] = {
      {{}, "no offsets"},
      {{-1, 2}, "offsets[0] = -1"},
      {{0, 2, 1, 3}, "set 1 ends at offsets[2] = 1"},
      {{0, 4}, "offsets[1] = 4, is past the 3 items"},
  };
  for (const auto& c : cases) {
    const SetsView view{items, c.offsets};
    // The unary plus turns each lambda into a plain function pointer. Without it the four would
    // have different types and the braced list could not be deduced.
    for (auto call :
         {+[](SetsView v) { (void)SortedPositions(v); },
          +[](SetsView v) { (void)MaximalPositions(v); }, +[](SetsView v) { (void)SortedSets(v); },
          +[](SetsView v) { (void)MaximalSets(v); }}) {
      try {
        call(view);
        // Reached only when the call returns normally, so a missing exception is reported as a
        // failure.
        ADD_FAILURE() << "no exception for " << c.says;
      } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      }
    }
  }
}

// Mined item sets read as the tool reads them, through the API: the tool's bytes.
TEST(SetsApi, MinedFilesGiveTheToolsOutput) {
  const auto dir = testing::BundledDataDir() / "mined";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().find("_fpg_mf-500") == std::string::npos) continue;
    const std::string text = testing::ReadFile(entry.path());
    Sets sets;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      std::vector<std::int32_t> s;
      // The items end at the first character that is not a digit, and whatever follows on the line
      // is not read as an item. The string's closing null also stops the loop, so p needs no
      // bounds check.
      for (const char* p = text.data() + at; *p >= '0' && *p <= '9';) {
        char* next;
        s.push_back(static_cast<std::int32_t>(std::strtol(p, &next, 10)));
        p = next;
        while (*p == ' ') ++p;
      }
      sets.push_back(s);
      at = end + 1;
    }
    EXPECT_EQ(Text(Unflatten(MaximalSets(Flatten(sets).view()))),
              SortItemSets(text, IndexedContainmentFilter));
    ++files;
  }
  // Without this the test would pass having compared nothing if no file name matched.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace itemsort
