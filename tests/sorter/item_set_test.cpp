// The order of item sets and the containment test, case by case.
#include "core/item_set.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace itemsort {
namespace {

using Items = std::vector<Item>;

struct OrderCase {
  Items a, b;
  bool a_first, b_first;
};

TEST(OrderTest, SizesFirstThenDescendingLexicographic) {
  const OrderCase cases[] = {
      {{}, {}, false, false},
      {{1}, {}, true, false},
      {{1, 2}, {9}, true, false},        // size decides before any item
      {{1, 2, 3}, {1, 2}, true, false},  // a proper prefix goes after
      {{4, 7}, {4, 7}, false, false},    // identical sets tie
      {{1, 3}, {1, 2}, true, false},     // greater item at the first difference
      {{2, 3}, {1, 3}, true, false},
      {{0}, {-1}, true, false},  // signed values
      {{INT_MAX}, {INT_MIN}, true, false},
      {{5, 5, 6}, {4, 5, 6}, true, false},  // repeated items compare like any
      {{3, 1}, {2, 9}, true, false},        // stored order, not sortedness
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
    EXPECT_EQ(VectorWrapper{c.a} < VectorWrapper{c.b}, c.a_first);
    EXPECT_EQ(VectorWrapper{c.b} < VectorWrapper{c.a}, c.b_first);
  }
}

struct ContainCase {
  Items a, b;
  bool contained;
};

TEST(ContainedInTest, Cases) {
  const ContainCase cases[] = {
      {{}, {}, true},
      {{}, {1, 2}, true},
      {{1}, {}, false},
      {{1, 2, 3}, {1, 2, 3}, true},
      {{1, 3}, {1, 2, 3}, true},
      {{2, 3}, {1, 2, 3}, true},
      {{1, 4}, {1, 2, 3}, false},  // 4 runs past the end
      {{0}, {1, 2, 3}, false},     // first item of b already greater
      {{1, 2, 3}, {1, 2}, false},  // more items
      {{5, 5}, {5}, false},        // sizes count repeats
      {{5, 5}, {5, 6}, true},      // copies match one occurrence
      {{5, 5}, {4, 5}, true},
      {{5, 5, 5}, {5, 6, 7}, true},
      {{5, 5, 5}, {5, 6}, false},
      {{5, 6}, {5, 5, 6}, true},
      {{5, 5, 6}, {5, 6}, false},
      {{-3, -1}, {-3, -2, -1}, true},
      {{-1, 0}, {-2, 0, 1}, false},
      {{INT_MIN, INT_MAX}, {INT_MIN, 0, INT_MAX}, true},
      // Not ascending: the single forward pass gives up where a search would not.
      {{1}, {3, 1}, false},
      {{3, 1}, {1, 2, 3}, false},
  };
  for (const ContainCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.a) + " in " + ::testing::PrintToString(c.b));
    EXPECT_EQ(ContainedIn(c.a, c.b), c.contained);
  }
}

}  // namespace
}  // namespace itemsort
