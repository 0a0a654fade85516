// -c on published frequent item sets gives the published maximal item sets of
// an independent miner: small pairs bundled in tests/data, larger ones from the
// shared data folder when it is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data_dirs.h"
#include "filter/containment_filter.h"
#include "read_file.h"
#include "run.h"

namespace itemsort {
namespace {

namespace fs = std::filesystem;

// The item sets of a text as a set of sorted item lists.
std::set<std::vector<long>> SetsOf(const std::string& text) {
  std::set<std::vector<long>> sets;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<long> items;
    for (long x; words >> x;) items.push_back(x);
    std::sort(items.begin(), items.end());
    sets.insert(items);
  }
  return sets;
}

// Runs -c on every frequent-item-set file of `mined` that has its maximal
// counterpart there; returns how many pairs it compared.
int CheckPairs(const fs::path& mined) {
  int pairs = 0;
  for (const auto& entry : fs::directory_iterator(mined)) {
    const std::string name = entry.path().filename().string();
    const auto at = name.find("_fpg_");
    if (at == std::string::npos) continue;
    const fs::path maximal = mined / (name.substr(0, at) + "_fpm_" + name.substr(at + 5));
    if (!fs::exists(maximal)) continue;
    SCOPED_TRACE(entry.path().string());
    ++pairs;
    const std::string out = SortItemSets(testing::ReadFile(entry.path()), IndexedContainmentFilter);
    const auto expected = SetsOf(testing::ReadFile(maximal));
    EXPECT_EQ(SetsOf(out), expected);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(expected.size()))
        << "every maximal set printed once";
  }
  return pairs;
}

TEST(RealDataTest, MaximalOfFrequentIsPublishedMaximal) {
  EXPECT_GE(CheckPairs(testing::BundledDataDir() / "mined"), 4);
}

TEST(RealDataTest, LargerSharedPairs) {
  const fs::path mined = testing::SharedDataDir() / "mined";
  if (!fs::is_directory(mined))
    GTEST_SKIP() << "no shared data at " << mined
                 << " (set ITEMSORT_DATA_DIR to a folder with mined/)";
  if (CheckPairs(mined) == 0)
    GTEST_SKIP() << "no pairs of frequent and maximal item sets in " << mined;
}

}  // namespace
}  // namespace itemsort
