// -c on published frequent item sets gives the published maximal item sets of
// an independent miner. Needs the shared data folder; skipped without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "contain.h"
#include "run.h"

namespace itemsort {
namespace {

namespace fs = std::filesystem;

fs::path DataDir() {
  if (const char* dir = std::getenv("ITEMSORT_DATA_DIR")) return dir;
  return ITEMSORT_DEFAULT_DATA_DIR;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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

TEST(RealDataTest, MaximalOfFrequentIsPublishedMaximal) {
  const fs::path mined = DataDir() / "mined";
  if (!fs::is_directory(mined)) GTEST_SKIP() << "no real data at " << mined;
  int pairs = 0;
  for (const auto& entry : fs::directory_iterator(mined)) {
    const std::string name = entry.path().filename().string();
    const auto at = name.find("_fpg_");
    if (at == std::string::npos) continue;
    const fs::path maximal = mined / (name.substr(0, at) + "_fpm_" + name.substr(at + 5));
    if (!fs::exists(maximal)) continue;
    SCOPED_TRACE(name);
    ++pairs;
    const std::string out = SortItemSets(Slurp(entry.path()), IndexedContainmentFilter);
    const auto expected = SetsOf(Slurp(maximal));
    EXPECT_EQ(SetsOf(out), expected);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(expected.size()))
        << "every maximal set printed once";
  }
  if (pairs == 0) GTEST_SKIP() << "no pairs of frequent and maximal item sets in " << mined;
}

}  // namespace
}  // namespace itemsort
