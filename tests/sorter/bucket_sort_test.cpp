// Sorting in buckets on several threads gives std::sort's result, whether the values move into
// their buckets in place or through a second array: ties that straddle splitters, skewed and
// sorted inputs, more buckets than a slice has values.
#include "order/bucket_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace itemsort {
namespace {

struct Case {
  const char* name;
  std::size_t count;
  std::uint64_t values;  // values drawn from [0, values)
  bool sorted;           // the input already in order
};

TEST(BucketSortTest, SameAsStdSortInPlaceOrThroughASecondArray) {
  const Case cases[] = {
      {"distinct", 20000, ~std::uint64_t{0}, false},
      {"few values, ties across splitters", 20000, 3, false},
      {"one value", 5000, 1, false},
      {"in order already", 20000, 1000, true},
      {"fewer values than slices", 7, 100, false},
  };
  for (const Case& c : cases) {
    std::mt19937_64 random(c.count);
    std::vector<std::uint64_t> input(c.count);
    for (auto& v : input) v = c.values == ~std::uint64_t{0} ? random() : random() % c.values;
    if (c.sorted) std::sort(input.begin(), input.end(), std::greater<>());
    std::vector<std::uint64_t> expected = input;
    std::sort(expected.begin(), expected.end(), std::greater<>());
    for (const unsigned threads : {2u, 5u}) {
      for (const bool spare : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << c.name << ", " << threads << " threads, spare " << spare);
        std::vector<std::uint64_t> values = input;
        ParallelSort(
            values.data(), values.size(), std::greater<>(), threads, 1,
            [](std::uint64_t* first, std::size_t n) {
              std::sort(first, first + n, std::greater<>());
            },
            spare);
        EXPECT_EQ(values, expected);
      }
    }
  }
}

}  // namespace
}  // namespace itemsort
