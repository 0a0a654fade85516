// Bounded memory: sorted runs in temporary files, merged and filtered in chunks,
// print the very bytes of the in-memory run.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "data_dirs.h"
#include "filter/containment_filter.h"
#include "read_file.h"
#include "run.h"
#include "spill/memory_budget.h"
#include "spill/run_file.h"
#include "spill/temp_file.h"

namespace itemsort {
namespace {

namespace fs = std::filesystem;

// Many sets over few items, so that sets of later runs are often held by sets
// of earlier ones; duplicates, empty lines and unsorted lines among them.
std::string ContainmentHeavyInput(std::mt19937& rng, int lines) {
  std::uniform_int_distribution<> size(0, 7), item(-3, 12);
  std::string text, previous;
  for (int l = 0; l < lines; ++l) {
    if (!previous.empty() && rng() % 6 == 0) {
      text += previous;
      continue;
    }
    previous.clear();
    for (int k = size(rng); k > 0; --k) previous += std::to_string(item(rng)) + " ";
    previous += '\n';
    text += previous;
  }
  return text;
}

// A plan whose runs hold about `run_bytes` of sets, with the fan-in given,
// printed in chunks of `chunk_bytes`, under -c held up to as much.
SpillPlan TinyPlan(std::size_t run_bytes, std::size_t fan_in, std::size_t chunk_bytes,
                   std::size_t buffer_bytes) {
  SpillPlan plan;
  plan.run_bytes = std::max<std::size_t>(run_bytes, 1);
  plan.chunk_bytes = std::max<std::size_t>(chunk_bytes, 1);
  plan.held_bytes = plan.chunk_bytes;
  plan.buffer_bytes = buffer_bytes;
  plan.fan_in = fan_in;
  plan.directory = TempDirectory();
  return plan;
}

struct PlanCase {
  const char* name;
  std::size_t run_divisor;  // the input's table bytes over the run size
  std::size_t fan_in;
};

// Two runs; several, within the fan-in; many more than the fan-in, so that
// merges go through passes of their own.
const PlanCase kPlans[] = {
    {"two runs", 2, 16}, {"several runs", 5, 16}, {"more runs than the fan-in", 10, 2}};

// `buffer_bytes` (the reads of the input too) 16 makes every set cross a
// buffer's end somewhere, and keeps runs as small as the plan asks.
void ExpectSameAsInMemory(const std::string& input, const std::string& label,
                          std::size_t buffer_bytes = 16, std::span<const PlanCase> plans = kPlans) {
  const std::size_t table_bytes = TableBytes(ReadItemSets(input));
  for (const ContainmentFilter filter : {ContainmentFilter{nullptr}, IndexedContainmentFilter}) {
    const std::string expected = SortItemSets(input, filter);
    for (const PlanCase& plan : plans) {
      for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(::testing::Message() << label << ", " << plan.name << ", " << threads
                                          << " threads" << (filter ? ", -c" : ""));
        // Each filter call costs the same on tiny tables: few chunks keep
        // the sanitizer builds fast.
        const SpillPlan tiny =
            TinyPlan(table_bytes / plan.run_divisor, plan.fan_in, table_bytes / 5, buffer_bytes);
        // The finest grains split even tiny runs; on larger inputs they only cost time.
        const Grains grains = threads > 1 && input.size() < 5000 ? Grains::Finest() : Grains{};
        ASSERT_EQ(SortItemSetsInRuns(input, filter, tiny, buffer_bytes, threads, grains), expected);
      }
    }
  }
}

TEST(SpillTest, RunsPrintTheInMemoryBytes) {
  std::mt19937 rng(3);
  for (const int lines : {1, 2, 300}) {
    ExpectSameAsInMemory(ContainmentHeavyInput(rng, lines), std::to_string(lines) + " lines");
  }
}

// Identical sets in every run meet at chunk boundaries in the merged stream;
// under -c only the first of them is kept, the empty set included. Runs of
// a few sets, chunks of a few more, so that groups of copies are cut.
TEST(SpillTest, IdenticalSetsAcrossChunks) {
  std::string text;
  for (int k = 0; k < 60; ++k) {
    text += std::string("2 1\n") + (k % 2 ? "3\n" : "") + (k % 3 ? "\n" : "");
  }
  for (const std::string& input : {text, std::string(200, '\n')}) {
    for (const std::size_t chunk_bytes : {40u, 100u, 170u}) {
      SCOPED_TRACE(::testing::Message() << input.size() << " bytes, chunks of " << chunk_bytes);
      const SpillPlan plan = TinyPlan(40, 3, chunk_bytes, 16);
      EXPECT_EQ(SortItemSetsInRuns(input, IndexedContainmentFilter, plan, 16),
                SortItemSets(input, IndexedContainmentFilter));
    }
  }
}

// A set with repeats is held by other sets of its own size (5 5 6 by 5 6 6),
// which may stand in an earlier chunk than the last set kept: all sets of
// three items over few items, chunks of a few sets.
TEST(SpillTest, SetsWithRepeatsHeldBySetsOfTheirSizeAcrossChunks) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<> item(1, 6), shape(0, 2);
  std::string input;
  for (int l = 0; l < 200; ++l) {
    const int a = item(rng), b = item(rng), c = item(rng);
    const int k = shape(rng);
    const int third = k == 0 ? a : k == 1 ? b : c;
    input += std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(third) + "\n";
  }
  for (const std::size_t chunk_bytes : {40u, 100u, 400u}) {
    SCOPED_TRACE(::testing::Message() << "chunks of " << chunk_bytes);
    const SpillPlan plan = TinyPlan(200, 3, chunk_bytes, 16);
    EXPECT_EQ(SortItemSetsInRuns(input, IndexedContainmentFilter, plan, 16),
              SortItemSets(input, IndexedContainmentFilter));
  }
}

// Long lines over a wide range: sets and items that cross every buffer.
TEST(SpillTest, WideItemsAndLongLines) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<> item(-2147483647 - 1, 2147483647);
  std::string text;
  for (int l = 0; l < 120; ++l) {
    for (int k = l % 9 == 0 ? 400 : l % 5; k > 0; --k) text += std::to_string(item(rng)) + " ";
    text += '\n';
  }
  ExpectSameAsInMemory(text, "wide");
}

TEST(SpillTest, RealFiles) {
  const fs::path dir = testing::SharedDataDir();
  if (!fs::exists(dir / "chess.dat")) GTEST_SKIP() << "no shared data at " << dir;
  // Fewer runs than above: the files are larger, the sanitizers slow.
  const PlanCase plans[] = {{"several runs", 4, 16}, {"more runs than the fan-in", 9, 2}};
  for (const char* name : {"chess.dat"}) {
    ExpectSameAsInMemory(testing::ReadFile(dir / name), name, 4096, plans);
  }
}

// A set written to a run reads back whole: sizes, signs, the extreme values.
TEST(SpillTest, RunsRoundTripSets) {
  const std::vector<std::vector<Item>> sets = {
      {}, {0}, {-2147483647 - 1, -1, 0, 2147483647}, {5, 5, 5}, {1, 200, 70000, 2000000000}};
  TempFile file(TempDirectory());
  RunWriter writer(file, 16);
  for (const auto& s : sets) writer.Add(s);
  const StoredRun run = writer.EndRun();
  RunCursor cursor(file, run, 3);
  for (const auto& s : sets) {
    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(std::vector<Item>(cursor.current().begin(), cursor.current().end()), s);
  }
  EXPECT_FALSE(cursor.Next());
}

TEST(SpillTest, DirectoryThatTakesNoFile) {
  const std::string input = "1 2\n3\n4 5 6\n7\n";
  SpillPlan plan = TinyPlan(1, 2, 1, 16);
  plan.directory = "/nonexistent/itemsort-test";
  try {
    SortItemSetsInRuns(input, nullptr, plan);
    FAIL() << "no error";
  } catch (const TempFileError& e) {
    EXPECT_EQ(e.directory, plan.directory);
    EXPECT_EQ(e.code().value(), ENOENT);
  }
}

TEST(MemorySizeTest, Values) {
  constexpr std::uint64_t kPhysical = 8000;
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"100", 100 << 10},
      {"7b", 7},
      {"3K", 3 << 10},
      {"3k", 3 << 10},
      {"2M", 2 << 20},
      {"1G", std::uint64_t{1} << 30},
      {"1T", std::uint64_t{1} << 40},
      {"50%", 4000},
      {"0", 0},
      {"", std::nullopt},
      {"M", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.5G", std::nullopt},
      {"12Q", std::nullopt},
      {"1 M", std::nullopt},
      {"1MB", std::nullopt},
      {"101%", std::nullopt},
      {"16777216T", std::nullopt},             // 2^64 bytes
      {"99999999999999999999", std::nullopt},  // beyond 64 bits
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(ParseMemorySize(text, kPhysical), bytes) << "'" << text << "'";
  }
}

TEST(MemorySizeTest, DefaultBudgetWithinWhatIsUsable) {
  const std::uint64_t budget = DefaultMemoryBudget(4);
  EXPECT_GE(budget, kMemoryFloor);
  EXPECT_TRUE(budget == kMemoryFloor || budget < UsableMemory(4));
}

}  // namespace
}  // namespace itemsort
