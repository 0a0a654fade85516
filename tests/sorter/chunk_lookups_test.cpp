// A chunk's lookups with the sets before it streamed past, against the plain filter on the whole
// table.
#include "filter/chunk_lookups.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/threads.h"
#include "filter/containment_filter.h"
#include "order/order.h"
#include "read/read.h"
#include "spill/chunked_filter.h"

namespace itemsort {
namespace {

struct Shape {
  const char* name;
  int lines, longest;
  std::vector<Item> pool;  // the items drawn from
};

// Few items, so that containment, repeats and duplicates are common: small
// ones (the numbering's direct array) or spread over the whole range (its
// hash table); many short sets over few items make groups far larger than a
// container.
std::vector<Shape> Shapes(std::mt19937& rng) {
  std::vector<Item> wide(14);
  for (Item& x : wide) x = static_cast<Item>(rng());
  wide[0] = std::numeric_limits<Item>::min();
  wide[1] = std::numeric_limits<Item>::max();
  return {{"narrow", 60, 8, {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
          {"wide", 60, 8, wide},
          {"short sets over few items", 300, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}};
}

ItemTable RandomOrderedTable(const Shape& shape, std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> pick(0, shape.pool.size() - 1);
  std::string text, previous;
  const int lines = std::uniform_int_distribution<>(0, shape.lines)(rng);
  for (int l = 0; l < lines; ++l) {
    if (!previous.empty() && rng() % 8 == 0) {  // a duplicate
      text += previous;
      continue;
    }
    previous.clear();
    for (int k = std::uniform_int_distribution<>(0, shape.longest)(rng); k > 0; --k) {
      previous += std::to_string(shape.pool[pick(rng)]) + " ";
    }
    previous += '\n';
    text += previous;
  }
  ItemTable table = ReadItemSets(text);
  OrderSets(table, ItemRange(table));
  return table;
}

ItemTable Rows(const ItemTable& table, std::size_t begin, std::size_t end) {
  ItemTable rows;
  for (std::size_t i = begin; i < end; ++i) AppendSet(rows, table[i]);
  return rows;
}

// The chunk [split, n) checked against itself, then against the sets before
// it passed in `slices` slices on as many probes, several threads at once.
KeepFlags ChunkFlags(const ItemTable& table, std::size_t split, unsigned threads,
                     std::size_t slices) {
  const ItemTable containers = Rows(table, 0, split), chunk = Rows(table, split, table.size());
  KeepFlags own = PlainContainmentFilter(chunk, ItemRange(chunk));
  ChunkLookups lookups(chunk, std::move(own), threads, 1);
  ForEachSlice(threads, containers.size(), slices,
               [&](std::size_t, std::size_t begin, std::size_t end) {
                 ChunkLookups::Probe probe(lookups);
                 for (std::size_t i = begin; i < end; ++i) probe.Pass(containers[i]);
               });
  return lookups.open();
}

TEST(ChunkLookupsTest, EqualsPlainFilterOnContainersThenChunk) {
  std::mt19937 rng(20261231);
  for (const Shape& shape : Shapes(rng)) {
    for (int round = 0; round < 300; ++round) {
      const ItemTable table = RandomOrderedTable(shape, rng);
      const std::size_t split = std::uniform_int_distribution<std::size_t>(0, table.size())(rng);
      FilterOptions options;
      options.settled = split;
      const KeepFlags whole = PlainContainmentFilter(table, ItemRange(table), options);
      const KeepFlags expected(whole.begin() + static_cast<std::ptrdiff_t>(split), whole.end());
      for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(::testing::Message()
                     << shape.name << ", round " << round << ", " << table.size()
                     << " sets split at " << split << ", " << threads << " threads");
        ASSERT_EQ(ChunkFlags(table, split, threads, threads == 1 ? 1 : 4), expected);
      }
    }
  }
}

// Every set of the chunk is held by the container, those with repeats only
// when it has at least as many items; an empty chunk set by any container.
TEST(ChunkLookupsTest, HeldExactlyAsContainmentSays) {
  const ItemTable chunk = ReadItemSets("5 5\n5 5 5\n5 6\n7\n\n");
  struct Case {
    const char* container;
    KeepFlags open;
  } const cases[] = {
      {"5 6", {0, 1, 0, 1, 0}},                              // 5 5 5 has more items than 5 6
      {"5 6 9", {0, 0, 0, 1, 0}},                            // a foreign item changes nothing
      {"7 8", {1, 1, 1, 0, 0}},    {"\n", {1, 1, 1, 1, 0}},  // the empty set holds the empty set
      {"-1 100", {1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    const ItemTable container = ReadItemSets(c.container);
    ChunkLookups lookups(chunk, KeepFlags(chunk.size(), 1), 1);
    ChunkLookups::Probe(lookups).Pass(container[0]);
    EXPECT_EQ(lookups.open(), c.open);
  }
}

}  // namespace
}  // namespace itemsort
