// The whole pipeline in memory against the plain model, at every width the ordering
// codes items in, on sets that agree far beyond the coded head the sort keeps beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filter/containment_filter.h"
#include "run.h"
#include "simple_model.h"

namespace itemsort {
namespace {

// About 1500 sets over [low, low + span]: each a stem drawn from a few shared ones, of up
// to 14 items from the lower half of the range, then up to three items from the upper half.
// Sets sharing a stem then agree in their first coded bytes, 8 and more, for every width,
// and among the tails repeats, duplicate sets and contained sets are common. One line holds
// both ends of the range, so it sets the width.
std::string StemmedInput(std::int64_t low, std::int64_t span, std::mt19937& rng) {
  std::uniform_int_distribution<std::int64_t> lower(low, low + span / 2),
      upper(low + span / 2 + 1, low + span);
  std::vector<std::vector<std::int64_t>> stems(6);
  for (std::size_t s = 0; s < stems.size(); ++s) {
    for (std::size_t k = 0; k < 2 * s + 4; ++k) stems[s].push_back(lower(rng));
    std::sort(stems[s].begin(), stems[s].end());
  }
  // Tails from a handful of values, so that they collide.
  std::vector<std::int64_t> tails(5);
  for (std::int64_t& t : tails) t = upper(rng);
  std::string text = std::to_string(low + span) + " " + std::to_string(low) + "\n";
  for (int line = 0; line < 1500; ++line) {
    const auto& stem = stems[rng() % stems.size()];
    std::vector<std::int64_t> items(
        stem.begin(),
        stem.begin() + static_cast<long>(rng() % 3 == 0 ? rng() % stem.size() : stem.size()));
    for (std::uint32_t k = rng() % 4; k > 0; --k) items.push_back(tails[rng() % tails.size()]);
    std::shuffle(items.begin(), items.end(), rng);
    for (std::int64_t x : items) text += std::to_string(x) + " ";
    text += rng() % 50 == 0 ? "\r\n\n" : "\n";
  }
  return text;
}

TEST(ModelTest, PipelineMatchesModelAtEveryCodeWidth) {
  // Spans at and around the limits of 1-, 2- and 4-byte codes.
  const struct {
    std::int64_t low, span;
  } ranges[] = {
      {-100, 200},       {0, 255},    {-128, 256},
      {-30'000, 65'535}, {1, 65'536}, {INT32_MIN, 4'294'967'295},
  };
  std::mt19937 rng(12);
  for (const auto& range : ranges) {
    SCOPED_TRACE(::testing::Message() << "items " << range.low << " + [0, " << range.span << "]");
    const std::string input = StemmedInput(range.low, range.span, rng);
    const std::string plain = simple::SortItemSets(input, false);
    const std::string kept = simple::SortItemSets(input, true);
    for (const std::size_t chunk : {std::size_t{61}, std::size_t{1} << 20}) {
      for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(::testing::Message() << chunk << "-byte reads, " << threads << " threads");
        EXPECT_TRUE(SortItemSets(input, nullptr, chunk, threads) == plain) << "order differs";
        EXPECT_TRUE(SortItemSets(input, IndexedContainmentFilter, chunk, threads) == kept)
            << "indexed filter differs";
        EXPECT_TRUE(SortItemSets(input, PlainContainmentFilter, chunk, threads) == kept)
            << "plain filter differs";
      }
    }
    // The filter has something to do here: it drops sets, but not all of them.
    EXPECT_LT(kept.size(), plain.size() / 2);
    EXPECT_GT(std::count(kept.begin(), kept.end(), '\n'), 10);
  }
}

}  // namespace
}  // namespace itemsort
