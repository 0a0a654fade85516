// Sorted runs with marks, cut into ranges of the merged order and printed in
// parallel: the very text of the table ordered and printed in memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "order/order.h"
#include "read/read.h"
#include "run.h"
#include "spill/bounded_sort.h"
#include "spill/parallel_merge.h"
#include "spill/run_file.h"
#include "spill/temp_file.h"
#include "write/write.h"

namespace itemsort {
namespace {

using Sets = std::vector<std::vector<Item>>;

// Runs of a file, each written from its sets in the tool's order.
struct Runs {
  TempFile file{TempDirectory()};
  std::vector<StoredRun> runs;
};

void SortSets(Sets& sets) {
  for (auto& s : sets) std::sort(s.begin(), s.end());
  std::stable_sort(sets.begin(), sets.end(),
                   [](const auto& a, const auto& b) { return Precedes(a, b); });
}

// Deals `sets` out to `count` runs at random, each sorted and written through
// a 16-byte buffer, with a mark every few sets.
void WriteRuns(Sets sets, std::size_t count, std::mt19937& rng, Runs& out) {
  std::vector<Sets> dealt(count);
  for (auto& s : sets) dealt[rng() % count].push_back(std::move(s));
  RunWriter writer(out.file, 16, 40);
  for (Sets& run : dealt) {
    SortSets(run);
    for (const auto& s : run) writer.Add(s);
    out.runs.push_back(writer.EndRun());
  }
}

std::string PrintedInMemory(Sets sets) {
  SortSets(sets);
  std::string text;
  for (const auto& s : sets) {
    for (const Item x : s) text += std::to_string(x) + " ";
    text += '\n';
  }
  return text;
}

std::string PrintedFromRuns(const Runs& runs, const MergedPrintOptions& options) {
  std::string text;
  ByteSink sink(text);
  PrintMergedRuns(runs.file, runs.runs, options, sink);
  return text;
}

// Few items, so that identical sets stand in several runs; empty sets, the
// extreme items, and sets too long to be marks among them.
Sets MixedSets(std::mt19937& rng, int count) {
  std::uniform_int_distribution<> size(0, 6), item(-3, 9);
  Sets sets;
  for (int n = 0; n < count; ++n) {
    std::vector<Item> s;
    for (int k = size(rng); k > 0; --k) s.push_back(item(rng));
    if (n % 37 == 0) s.push_back(n % 2 ? 2147483647 : -2147483647 - 1);
    if (n % 97 == 0) s.assign(1500, n);  // no mark: more than a thousand items
    sets.push_back(std::move(s));
  }
  return sets;
}

TEST(ParallelMergeTest, PrintsTheInMemoryText) {
  struct Case {
    std::size_t runs, range_bytes, text_bytes;
  };
  // A range per mark or two; ranges whose text is written as it grows; one
  // run; more runs than sets of some sizes.
  const Case cases[] = {
      {5, 1, 1 << 20}, {5, 40, 1}, {1, 16, 64}, {12, 200, 100}, {3, 1 << 20, 1 << 20}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    const Sets sets = MixedSets(rng, 400);
    Runs runs;
    WriteRuns(sets, c.runs, rng, runs);
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(::testing::Message()
                   << c.runs << " runs, ranges of " << c.range_bytes << ", text of " << c.text_bytes
                   << ", " << threads << " threads");
      MergedPrintOptions options;
      options.threads = threads;
      options.range_bytes = c.range_bytes;
      options.text_bytes = c.text_bytes;
      options.buffer_bytes = 16;
      EXPECT_EQ(PrintedFromRuns(runs, options), PrintedInMemory(sets));
    }
  }
}

// Copies of one set in every run are cut into ranges of about equal size,
// not all left to one range, and no copy is lost or doubled.
TEST(ParallelMergeTest, IdenticalSetsAreCutByRunAndPlace) {
  const Sets sets(300, std::vector<Item>{4, 8});
  std::mt19937 rng(1);
  Runs runs;
  WriteRuns(sets, 3, rng, runs);
  const auto places = CutIntoRanges(runs.file, runs.runs, 10, 2, 16);
  ASSERT_EQ(places.size(), 11u);
  std::uint64_t total = 0;
  for (std::size_t k = 0; k + 1 < places.size(); ++k) {
    std::uint64_t in_range = 0;
    for (std::size_t r = 0; r < runs.runs.size(); ++r) {
      ASSERT_LE(places[k][r].ordinal, places[k + 1][r].ordinal);
      in_range += places[k + 1][r].ordinal - places[k][r].ordinal;
    }
    EXPECT_LE(in_range, 60u) << "range " << k;
    total += in_range;
  }
  EXPECT_EQ(total, sets.size());
}

// A sink that fails while other ranges wait for their turn: the error comes
// back, and no thread is left waiting.
TEST(ParallelMergeTest, FailingSinkReleasesEveryRange) {
  std::mt19937 rng(2);
  Runs runs;
  WriteRuns(MixedSets(rng, 400), 4, rng, runs);
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ByteSink sink(fd);
  MergedPrintOptions options;
  options.threads = 4;
  options.range_bytes = 16;
  options.buffer_bytes = 16;
  EXPECT_THROW(PrintMergedRuns(runs.file, runs.runs, options, sink), WriteError);
}

// Without -c the last merge may take more runs than a pass does: passes of
// two runs until that many are left, or none at all.
TEST(ParallelMergeTest, LastMergeOfMoreRunsThanThePasses) {
  std::mt19937 rng(9);
  std::string input;
  for (int l = 0; l < 600; ++l)
    input += std::to_string(rng() % 40) + " " + std::to_string(rng() % 7) + "\n";
  const std::string expected = SortItemSets(input, nullptr);
  for (const std::size_t last_fan_in : {0u, 6u, 100u}) {
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(::testing::Message()
                   << "last fan-in " << last_fan_in << ", " << threads << " threads");
      SpillPlan plan;
      plan.run_bytes = 400;  // about twenty runs
      plan.chunk_bytes = 300;
      plan.buffer_bytes = 16;
      plan.fan_in = 2;
      plan.last_fan_in = last_fan_in;
      plan.directory = TempDirectory();
      EXPECT_EQ(SortItemSetsInRuns(input, nullptr, plan, 64, threads), expected);
    }
  }
}

// Each mark names the set its place holds, the first mark the run's first set.
void ExpectMarksNameTheirSets(const TempFile& file, const StoredRun& run) {
  ASSERT_FALSE(run.marks.marks.empty());
  EXPECT_EQ(run.marks.marks[0].ordinal, 0u);
  for (const RunMark& mark : run.marks.marks) {
    StoredRun rest = run;
    rest.offset += mark.offset;
    rest.bytes -= mark.offset;
    rest.sets -= mark.ordinal;
    RunCursor cursor(file, rest, 16);
    ASSERT_TRUE(cursor.Next());
    const ItemSpan set = run.marks.SetOf(mark);
    ASSERT_TRUE(
        std::equal(set.begin(), set.end(), cursor.current().begin(), cursor.current().end()))
        << "mark at " << mark.offset;
  }
}

// The sets of a table coded in parallel slices, some of them dropped, are the
// bytes of the kept sets added one by one, and every mark names the set that
// its place holds.
TEST(RunFileTest, TableCodedInSlicesMarksItsSets) {
  std::mt19937 rng(4);
  std::string text;
  for (int l = 0; l < 20000; ++l)
    text += std::to_string(rng() % 500) + " " + std::to_string(rng() % 9) + "\n";
  ItemTable table = ReadItemSets(text);
  OrderSets(table, ItemRange(table));
  std::vector<std::uint8_t> keep(table.size());
  for (auto& k : keep) k = rng() % 3 != 0;

  TempFile sliced(TempDirectory()), one_by_one(TempDirectory());
  RunWriter by_table(sliced, 64, 100);
  by_table.AddTable(table, keep, 3);
  const StoredRun run = by_table.EndRun();
  RunWriter by_set(one_by_one, 64);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (keep[i]) by_set.Add(table[i]);
  }
  const StoredRun expected = by_set.EndRun();
  ASSERT_EQ(run.bytes, expected.bytes);
  EXPECT_EQ(run.sets, expected.sets);
  EXPECT_EQ(run.items, expected.items);
  EXPECT_EQ(std::make_pair(run.low, run.high), std::make_pair(expected.low, expected.high));
  std::string a(run.bytes, '\0'), b(run.bytes, '\0');
  sliced.ReadAt(0, a.data(), a.size());
  one_by_one.ReadAt(0, b.data(), b.size());
  EXPECT_EQ(a, b);

  ASSERT_GT(run.marks.marks.size(), run.bytes / 1000);
  ExpectMarksNameTheirSets(sliced, run);
}

// However many sets a run holds, its marks stay within bounds, spread over
// the whole run: long runs of small sets, and of sets of a thousand items.
TEST(RunFileTest, MarksStayFewOnLongRuns) {
  for (const std::size_t size : {2u, 1000u}) {
    SCOPED_TRACE(::testing::Message() << "sets of " << size);
    TempFile file(TempDirectory());
    RunWriter writer(file, 1 << 16, 16);
    const Item sets = size == 2 ? 20000 : 2000;
    for (Item k = 0; k < sets; ++k) {
      std::vector<Item> set(size);
      for (std::size_t i = 0; i < size; ++i) set[i] = k + static_cast<Item>(i);
      writer.Add(set);
    }
    const StoredRun run = writer.EndRun();
    const RunMarks& marks = run.marks;
    EXPECT_LE(marks.marks.size(), RunMarks::kMostMarks);
    EXPECT_LE(marks.items.size(), RunMarks::kMostMarkedItems);
    ASSERT_GE(marks.marks.size(), 8u);
    EXPECT_GT(marks.marks.back().ordinal, run.sets * 3 / 4);
    ExpectMarksNameTheirSets(file, run);
  }
}

}  // namespace
}  // namespace itemsort
