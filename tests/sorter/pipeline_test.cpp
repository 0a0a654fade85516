// The in-memory pipeline on several threads against one: the same bytes for every input.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "filter/containment_filter.h"
#include "run.h"

namespace itemsort {
namespace {

// Inputs of the shapes the stages split differently: many tiny sets, empty
// lines, a few long lines, items of 1-, 2- and 4-byte codes, repeated sets,
// unsorted lines and no final newline.
std::string RandomInput(std::mt19937& rng) {
  const int lines = std::uniform_int_distribution<>(0, 80)(rng);
  const int longest = std::uniform_int_distribution<>(0, 3)(rng) == 0 ? 300 : 12;
  const int spread = std::vector<int>{3, 200, 60000, 2000000000}[rng() % 4];
  std::uniform_int_distribution<> item(-spread / 4, spread);
  std::string text, previous;
  for (int l = 0; l < lines; ++l) {
    if (!previous.empty() && rng() % 5 == 0) {
      text += previous;
      continue;
    }
    std::string line;
    const int size = std::uniform_int_distribution<>(0, longest)(rng);
    for (int k = 0; k < size; ++k) line += std::to_string(item(rng)) + " ";
    previous = line + '\n';
    text += previous;
  }
  if (rng() % 4 == 0 && !text.empty()) text.pop_back();
  return text;
}

TEST(PipelineTest, ThreadsChangeNoByte) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    const std::string input = RandomInput(rng);
    const bool filter = round % 2 == 1;
    const ContainmentFilter indexed =
        filter ? ContainmentFilter{IndexedContainmentFilter} : nullptr;
    const std::string expected = SortItemSets(input, indexed);
    // Blocks of 5 bytes hold a line or two, of 64 a few, else the whole input;
    // 100 threads are more than there are sets.
    const std::pair<unsigned, std::size_t> runs[] = {
        {2, 5}, {3, 64}, {7, std::size_t{1} << 20}, {100, std::size_t{1} << 20}};
    for (const auto& [threads, chunk] : runs) {
      if (threads == 100 && round % 6 != 0) continue;  // thread start-up is slow
      SCOPED_TRACE(::testing::Message() << input << "\n" << threads << " threads, chunk " << chunk);
      ASSERT_EQ(SortItemSets(input, indexed, chunk, threads, Grains::Finest()), expected);
    }
  }
}

// Default grains keep a small input on one thread; large enough ones split.
TEST(PipelineTest, LargerInputWithDefaultGrains) {
  std::string input;
  std::mt19937 rng(11);
  for (int l = 0; l < 200000; ++l) {
    for (int k = l % 9; k-- > 0;) input += std::to_string(rng() % 100000) + ' ';
    input += '\n';
  }
  const std::string expected = SortItemSets(input, nullptr);
  EXPECT_EQ(SortItemSets(input, nullptr, std::size_t{1} << 20, 8), expected);
}

}  // namespace
}  // namespace itemsort
