// Inputs where most sets are a set of one item more less one item: families closed under subsets
// and chains.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace itemsort {

inline std::string LineOf(const std::vector<int>& items) {
  std::string line;
  for (const int x : items) line += std::to_string(x) + " ";
  return line + "\n";
}

// Every non-empty subset of `patterns` random patterns of 6 of `items`
// items, each once, shuffled. With `missing`, no set of 3 items holds the
// first two items of the last pattern, so that set of 2 is held only by
// larger ones. REQUIRES: items >= 6.
inline std::string ClosedFamily(std::mt19937& rng, int patterns, bool missing, int items = 12) {
  std::vector<std::vector<int>> sets;
  std::vector<int> pool(static_cast<std::size_t>(items));
  for (int i = 0; i < items; ++i) pool[static_cast<std::size_t>(i)] = 3 * i;
  for (int pattern = 0; pattern < patterns; ++pattern) {
    std::shuffle(pool.begin(), pool.end(), rng);
    for (unsigned mask = 1; mask < 64; ++mask) {
      std::vector<int> subset;
      for (unsigned bit = 0; bit < 6; ++bit) {
        if (mask >> bit & 1) subset.push_back(pool[bit]);
      }
      std::sort(subset.begin(), subset.end());
      sets.push_back(subset);
    }
  }
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  if (missing) {
    const auto holds_both = [&](const std::vector<int>& set) {
      return set.size() == 3 && std::find(set.begin(), set.end(), pool[0]) != set.end() &&
             std::find(set.begin(), set.end(), pool[1]) != set.end();
    };
    sets.erase(std::remove_if(sets.begin(), sets.end(), holds_both), sets.end());
  }
  std::shuffle(sets.begin(), sets.end(), rng);
  std::string input;
  for (const std::vector<int>& set : sets) input += LineOf(set);
  return input;
}

// Every subset of six random patterns of 8 of 30 items (negative ones among
// them; subsets of several patterns repeat), every prefix of 20 random sets
// of 14 items, a set with a repeated item, an empty line, and `sparse`
// random sets of 2 to 5 items too high to be held by any other set, which
// stand first in their class. Shuffled.
inline std::string FamiliesAndChains(std::mt19937& rng, int sparse = 0) {
  std::vector<std::string> lines;
  std::vector<int> pool(30);
  for (int i = 0; i < 30; ++i) pool[static_cast<std::size_t>(i)] = i - 5;
  for (int pattern = 0; pattern < 6; ++pattern) {
    std::shuffle(pool.begin(), pool.end(), rng);
    for (unsigned mask = 1; mask < 256; ++mask) {
      std::vector<int> subset;
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (mask >> bit & 1) subset.push_back(pool[bit]);
      }
      lines.push_back(LineOf(subset));
    }
  }
  std::uniform_int_distribution<> item(100, 100'000), high(200'000, 2'000'000), size(2, 5);
  for (int chain = 0; chain < 20; ++chain) {
    std::vector<int> top;
    for (int k = 0; k < 14; ++k) top.push_back(item(rng));
    for (std::size_t n = 1; n <= top.size(); ++n) {
      lines.push_back(LineOf({top.begin(), top.begin() + static_cast<std::ptrdiff_t>(n)}));
    }
  }
  for (int l = 0; l < sparse; ++l) {
    std::vector<int> set;
    for (int k = size(rng); k > 0; --k) set.push_back(high(rng));
    lines.push_back(LineOf(set));
  }
  lines.push_back("7 7 8\n");
  lines.push_back("\n");
  std::shuffle(lines.begin(), lines.end(), rng);
  std::string input;
  for (const std::string& line : lines) input += line;
  return input;
}

}  // namespace itemsort
