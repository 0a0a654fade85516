// Sorting keyed sets by their key's bytes gives the order's own result: sizes of one to four
// bytes, heads that differ in any byte or not at all, buckets on either side of the comparisons.
#include "order/key_byte_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace itemsort {
namespace {

struct Keyed {
  std::uint64_t head;
  std::uint64_t size;
  std::uint32_t rest;  // what the order compares after the head
};

// Larger sets first, then larger heads, then the rest: a strict order, so one result.
bool Precedes(const Keyed& a, const Keyed& b) {
  if (a.size != b.size) return a.size > b.size;
  if (a.head != b.head) return a.head > b.head;
  return a.rest > b.rest;
}

struct Case {
  const char* name;
  std::size_t count;
  std::uint64_t most_size;  // sizes drawn from [1, most_size]
  std::uint64_t head_mask;  // the head's bits that vary
};

TEST(KeyByteSortTest, SameAsTheOrder) {
  const Case cases[] = {
      {"one size, random heads", 5000, 1, ~std::uint64_t{0}},
      {"sizes of one byte", 5000, 200, ~std::uint64_t{0}},
      {"sizes of two and three bytes", 20000, 70000, ~std::uint64_t{0}},
      {"sizes of four bytes", 5000, std::uint64_t{1} << 31, 0xff},
      {"heads alike but the last byte", 5000, 3, 0x3},
      {"heads alike but the first byte", 5000, 3, std::uint64_t{3} << 56},
      {"every head alike: the rest decides", 3000, 2, 0},
      {"few sets, one bucket", 48, 100, ~std::uint64_t{0}},
      {"one more than one bucket", 49, 2, 0x1},
      {"sets of 2^32 items or more", 500, std::uint64_t{1} << 33, 0xffff},
  };
  std::mt19937_64 rng(5);
  for (const Case& c : cases) {
    std::uniform_int_distribution<std::uint64_t> size(1, c.most_size);
    std::vector<Keyed> keyed(c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
      keyed[i] = {rng() & c.head_mask, size(rng), static_cast<std::uint32_t>(i)};
    }
    std::vector<Keyed> expected = keyed;
    std::sort(expected.begin(), expected.end(), Precedes);
    SortByKeyBytes(keyed.data(), keyed.size(), Precedes, [](const Keyed& k) { return k.size; });
    for (std::size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(keyed[i].rest, expected[i].rest) << c.name << ", place " << i;
    }
  }
}

}  // namespace
}  // namespace itemsort
