// gen-itemsets: synthetic collections of item sets for the benchmarks, one set a line.
//
// Usage: gen-itemsets KIND [-n SETS] [-s SEED] > file
// The output depends only on KIND, SETS and SEED (the generator and its
// distributions are written here, not taken from the standard library, whose
// distributions differ between implementations). For `sparse`, `dense`,
// `dups`, `uniform`, `midrange` and `wide` the output for n sets is a prefix
// of the output for more. bench/sorter/README.md describes every kind.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace itemsort {
namespace {

using Item = std::uint32_t;
using Set = std::vector<Item>;

/// xoshiro256** seeded through splitmix64.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) noexcept {
    for (std::uint64_t& word : state_) {
      seed += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      word = z ^ (z >> 31);
    }
  }

  std::uint64_t Next() noexcept {
    const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  /// Uniform in [0, n), without modulo bias. REQUIRES: n > 0.
  std::uint64_t Below(std::uint64_t n) noexcept {
    const std::uint64_t reject_under = (0 - n) % n;  // 2^64 mod n
    std::uint64_t r;
    do r = Next();
    while (r < reject_under);
    return r % n;
  }

  /// Uniform in [lo, hi]. REQUIRES: lo <= hi.
  std::uint64_t Between(std::uint64_t lo, std::uint64_t hi) noexcept {
    return lo + Below(hi - lo + 1);
  }

  /// Uniform in [0, 1).
  double Unit() noexcept { return static_cast<double>(Next() >> 11) * 0x1p-53; }

  bool Chance(double p) noexcept { return Unit() < p; }

  template <class T>
  void Shuffle(std::span<T> v) noexcept {
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[Below(i)]);
  }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
  std::uint64_t state_[4];
};

/// Ranks [0, n) drawn with probability proportional to 1 / (rank + 1)^s.
class Zipf {
 public:
  Zipf(std::size_t n, double s) : cdf_(n) {
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k)
      cdf_[k] = sum += 1.0 / std::pow(static_cast<double>(k + 1), s);
  }
  std::size_t operator()(Rng& rng) const noexcept {
    const double u = rng.Unit() * cdf_.back();
    const auto at = std::upper_bound(cdf_.begin(), cdf_.end(), u) - cdf_.begin();
    return std::min(static_cast<std::size_t>(at), cdf_.size() - 1);
  }

 private:
  std::vector<double> cdf_;
};

/// Item ids 1..n in random order, so that popular ranks are not small numbers.
std::vector<Item> ShuffledIds(std::size_t n, Rng& rng) {
  std::vector<Item> ids(n);
  for (std::size_t i = 0; i < n; ++i) ids[i] = static_cast<Item>(i + 1);
  rng.Shuffle(std::span(ids));
  return ids;
}

/// `count` distinct items from `pool`, uniformly, by a partial Fisher-Yates
/// pass; `pool` stays a permutation. REQUIRES: count <= pool.size().
void SampleDistinct(std::vector<Item>& pool, std::size_t count, Rng& rng, Set& out) {
  out.clear();
  for (std::size_t i = 0; i < count; ++i) {
    std::swap(pool[i], pool[i + rng.Below(pool.size() - i)]);
    out.push_back(pool[i]);
  }
}

/// Buffered lines in the style of the usual data files: "1 5 9 \n", items in
/// random order, and now and then an extra blank.
class LineWriter {
 public:
  explicit LineWriter(Rng& rng) : rng_(rng) { buffer_.reserve(kFlushAt + 4096); }

  void Write(const Set& set) {
    scratch_ = set;
    rng_.Shuffle(std::span(scratch_));
    if (rng_.Chance(0.002)) buffer_ += ' ';
    char digits[16];
    for (Item item : scratch_) {
      const auto end = std::to_chars(digits, digits + sizeof digits, item).ptr;
      buffer_.append(digits, end);
      buffer_ += ' ';
      if (rng_.Chance(0.001)) buffer_ += ' ';
    }
    buffer_ += '\n';
    if (buffer_.size() >= kFlushAt) Flush();
  }

  /// One line exactly as given, for inputs whose bytes matter.
  void WriteRaw(std::string_view line) {
    buffer_.append(line);
    if (buffer_.size() >= kFlushAt) Flush();
  }

  /// False when standard output could not take everything.
  bool Finish() {
    Flush();
    return !failed_ && std::fflush(stdout) == 0;
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;

  void Flush() {
    if (!failed_ && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
      failed_ = true;
    buffer_.clear();
  }

  Rng& rng_;
  Set scratch_;
  std::string buffer_;
  bool failed_ = false;
};

/// A sorted set as a hashable key.
std::string KeyOf(Set set) {
  std::sort(set.begin(), set.end());
  return std::string(reinterpret_cast<const char*>(set.data()), set.size() * sizeof(Item));
}

void WriteShuffled(std::vector<Set>& sets, Rng& rng, LineWriter& out) {
  rng.Shuffle(std::span(sets));
  for (const Set& set : sets) out.Write(set);
}

// Shopping baskets: about 10 items each (geometric sizes), items by Zipf
// popularity over `products`, and 3% of baskets a repeat of a recent one.
void Baskets(std::size_t n, std::size_t products, Rng& rng, LineWriter& out) {
  constexpr std::size_t kMaxSize = 300, kRecent = 1024;
  const Zipf popularity(products, 1.0);
  const std::vector<Item> ids = ShuffledIds(products, rng);
  std::vector<Set> recent;
  Set basket;
  for (std::size_t line = 0; line < n; ++line) {
    if (!recent.empty() && rng.Chance(0.03)) {
      out.Write(recent[rng.Below(recent.size())]);
      continue;
    }
    const double geometric = std::floor(std::log1p(-rng.Unit()) / std::log(0.9));
    const std::size_t size =
        std::min<std::size_t>(1 + static_cast<std::size_t>(geometric), kMaxSize);
    basket.clear();
    while (basket.size() < size) {
      const Item item = ids[popularity(rng)];
      if (std::find(basket.begin(), basket.end(), item) == basket.end()) basket.push_back(item);
    }
    out.Write(basket);
    if (recent.size() < kRecent) {
      recent.push_back(basket);
    } else {
      recent[rng.Below(kRecent)] = basket;
    }
  }
}

void Sparse(std::size_t n, Rng& rng, LineWriter& out) { Baskets(n, 50'000, rng, out); }

// Sets of `least` to `most` distinct items of `items`, uniformly.
void DistinctOf(std::size_t n, std::size_t items, std::size_t least, std::size_t most, Rng& rng,
                LineWriter& out) {
  std::vector<Item> pool = ShuffledIds(items, rng);
  Set set;
  for (std::size_t line = 0; line < n; ++line) {
    SampleDistinct(pool, rng.Between(least, most), rng, set);
    out.Write(set);
  }
}

// Long sets over few items: 10 to 200 of 500 items, uniformly.
void Dense(std::size_t n, Rng& rng, LineWriter& out) { DistinctOf(n, 500, 10, 200, rng, out); }

// What a frequent item set miner prints: every non-empty subset of some
// patterns of 3 to 14 items, each subset once, in no particular order.
// Patterns draw their items by popularity, so they overlap.
void Mined(std::size_t n, Rng& rng, LineWriter& out) {
  constexpr std::size_t kItems = 2'000;
  const Zipf popularity(kItems, 0.8);
  const std::vector<Item> ids = ShuffledIds(kItems, rng);
  std::unordered_set<std::string> seen;
  std::vector<Set> sets;
  Set pattern, subset;
  while (sets.size() < n) {
    const std::size_t size = rng.Between(3, 14);
    pattern.clear();
    while (pattern.size() < size) {
      const Item item = ids[popularity(rng)];
      if (std::find(pattern.begin(), pattern.end(), item) == pattern.end()) pattern.push_back(item);
    }
    for (std::uint32_t mask = 1; mask < (1u << size) && sets.size() < n; ++mask) {
      subset.clear();
      for (std::size_t bit = 0; bit < size; ++bit) {
        if (mask >> bit & 1) subset.push_back(pattern[bit]);
      }
      if (seen.insert(KeyOf(subset)).second) sets.push_back(subset);
    }
  }
  WriteShuffled(sets, rng, out);
}

// Sets of one size, all different, so none contains another: 20 of 200 items.
void Equal(std::size_t n, Rng& rng, LineWriter& out) {
  std::vector<Item> pool = ShuffledIds(200, rng);
  std::unordered_set<std::string> seen;
  Set set;
  for (std::size_t line = 0; line < n;) {
    SampleDistinct(pool, 20, rng, set);
    if (!seen.insert(KeyOf(set)).second) continue;
    out.Write(set);
    ++line;
  }
}

// Nested chains S1 > S2 > ... > {x}: a top set of 20 to 60 items out of
// 100,000 and every prefix of it in a random order of its items, all chains
// mixed; only the top sets are maximal.
void Chains(std::size_t n, Rng& rng, LineWriter& out) {
  std::vector<Item> pool = ShuffledIds(100'000, rng);
  std::vector<Set> sets;
  Set top;
  while (sets.size() < n) {
    SampleDistinct(pool, rng.Between(20, 60), rng, top);
    for (std::size_t size = top.size(); size > 0 && sets.size() < n; --size) {
      sets.emplace_back(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(size));
    }
  }
  WriteShuffled(sets, rng, out);
}

// Heavy duplicates: one distinct set for every 1,000 lines (1 to 30 of 1,000
// items), each line a copy of one of them picked by Zipf popularity.
void Dups(std::size_t n, Rng& rng, LineWriter& out) {
  constexpr std::size_t kDistinct = 1'000;
  std::vector<Item> pool = ShuffledIds(1'000, rng);
  std::vector<Set> distinct(kDistinct);
  for (Set& set : distinct) SampleDistinct(pool, rng.Between(1, 30), rng, set);
  const std::size_t used = std::clamp<std::size_t>(n / 1'000, 1, kDistinct);
  const Zipf popularity(used, 1.0);
  for (std::size_t line = 0; line < n; ++line) out.Write(distinct[popularity(rng)]);
}

// Random sets of 1 to 20 distinct items, uniformly out of 1..`catalogue`
// (0..2^31 - 1 for the widest): no item is popular, and the wider catalogues
// make the items long and their range large.
void UniformSets(std::size_t n, std::uint64_t catalogue, Rng& rng, LineWriter& out) {
  const std::uint64_t low = catalogue > 0x7fffffffu ? 0 : 1;
  Set set;
  for (std::size_t line = 0; line < n; ++line) {
    const std::size_t size = rng.Between(1, 20);
    set.clear();
    while (set.size() < size) {
      const Item item = static_cast<Item>(low + rng.Below(catalogue));
      if (std::find(set.begin(), set.end(), item) == set.end()) set.push_back(item);
    }
    out.Write(set);
  }
}

void Uniform(std::size_t n, Rng& rng, LineWriter& out) { UniformSets(n, 50'000, rng, out); }
void Midrange(std::size_t n, Rng& rng, LineWriter& out) { UniformSets(n, 5'000'000, rng, out); }
void Wide(std::size_t n, Rng& rng, LineWriter& out) { UniformSets(n, 0x80000000u, rng, out); }

// Baskets as in `sparse`, but over a catalogue that grows with the input: n / 20
// products (at least 1,000), so that 1M sets meet the 50,000 of `sparse`.
void Growing(std::size_t n, Rng& rng, LineWriter& out) {
  Baskets(n, std::max<std::size_t>(1'000, n / 20), rng, out);
}

// Three very long lines of n, n * 2 / 5 and n / 5 distinct items out of 1..2n.
void LongLines(std::size_t n, Rng& rng, LineWriter& out) {
  std::vector<Item> pool = ShuffledIds(2 * n, rng);
  Set set;
  for (const std::size_t size : {n, n * 2 / 5, n / 5}) {
    SampleDistinct(pool, size, rng, set);
    out.Write(set);
  }
}

// Files of tiny lines, where the bookkeeping per set outweighs the text: empty
// lines, lines `1`, and lines of 4 bytes (two digits).
void Empty(std::size_t n, Rng&, LineWriter& out) {
  for (std::size_t line = 0; line < n; ++line) out.WriteRaw("\n");
}

void Ones(std::size_t n, Rng&, LineWriter& out) {
  for (std::size_t line = 0; line < n; ++line) out.WriteRaw("1\n");
}

void Tiny(std::size_t n, Rng& rng, LineWriter& out) {
  char line[] = "0 0\n";
  for (std::size_t i = 0; i < n; ++i) {
    line[0] = static_cast<char>('0' + rng.Below(10));
    line[2] = static_cast<char>('0' + rng.Below(10));
    out.WriteRaw(line);
  }
}

// Half the lines 100 items of the even or of the odd numbers below 4,000, so
// that any 64-bit signature of them is nearly full; the other half pairs of an
// even and an odd number, which no set holds, each a lookup through a long list.
void EvenOdd(std::size_t n, Rng& rng, LineWriter& out) {
  std::vector<Item> pools[2];
  for (Item x = 0; x < 4'000; ++x) pools[x % 2].push_back(x);
  Set set;
  for (std::size_t line = 0; line < n; ++line) {
    if (rng.Chance(0.5)) {
      SampleDistinct(pools[rng.Below(2)], 100, rng, set);
    } else {
      set = {pools[0][rng.Below(2'000)], pools[1][rng.Below(2'000)]};
    }
    out.Write(set);
  }
}

// Sets of 8 to 24 out of a few thousand items, where each item's number in
// order of first appearance (its slot) is chosen through `picked`: the first
// lines hold the runs of consecutive numbers 0..a1, a1+1..a2, ..., each ending
// at the next picked item, so every number v gets slot v; the other lines draw
// only picked items. None of the first lines holds two picked items.
void SlotLayout(std::size_t n, bool (*picked)(std::uint32_t), Rng& rng, LineWriter& out) {
  const std::size_t count = std::clamp<std::size_t>(n / 200, 64, 4'000);
  std::vector<Item> chosen;
  Set run;
  for (std::uint32_t v = 0; chosen.size() < count && chosen.size() < n; ++v) {
    run.push_back(v);
    if (!picked(v)) continue;
    chosen.push_back(v);
    out.Write(run);
    run.clear();
  }
  Set set;
  for (std::size_t line = chosen.size(); line < n; ++line) {
    SampleDistinct(chosen, rng.Between(8, 24), rng, set);
    out.Write(set);
  }
}

// Every picked item's slot maps to signature bit 0 of the hash
// 1 << ((slot * 0x9E3779B1) >> 26), which an earlier filter used: its signatures
// then screen nothing. `unforged` picks as many items by an unrelated rule.
void Forged(std::size_t n, Rng& rng, LineWriter& out) {
  SlotLayout(
      n, [](std::uint32_t v) { return (v * 0x9E3779B1u) >> 26 == 0; }, rng, out);
}

void Unforged(std::size_t n, Rng& rng, LineWriter& out) {
  SlotLayout(
      n, [](std::uint32_t v) { return (v * 0x2545F491u) >> 26 == 0; }, rng, out);
}

// Sets of one size with a repeated item: `distinct` items out of `items`, the
// first of them twice. Sets with repeats may be held by a set of their own size.
void RepeatedFirst(std::size_t n, std::size_t distinct, std::size_t items, Rng& rng,
                   LineWriter& out) {
  std::vector<Item> pool = ShuffledIds(items, rng);
  Set set;
  for (std::size_t line = 0; line < n; ++line) {
    SampleDistinct(pool, distinct, rng, set);
    set.push_back(set.front());
    out.Write(set);
  }
}

void RepeatSparse(std::size_t n, Rng& rng, LineWriter& out) { RepeatedFirst(n, 3, 200, rng, out); }
void RepeatDense(std::size_t n, Rng& rng, LineWriter& out) { RepeatedFirst(n, 11, 22, rng, out); }
void Repeat25(std::size_t n, Rng& rng, LineWriter& out) { RepeatedFirst(n, 12, 25, rng, out); }
void Repeat24(std::size_t n, Rng& rng, LineWriter& out) { RepeatedFirst(n, 12, 24, rng, out); }

// A small catalogue, no repeats: 8 to 14 distinct of 30 items.
void Catalogue(std::size_t n, Rng& rng, LineWriter& out) { DistinctOf(n, 30, 8, 14, rng, out); }

// Near misses: half the sets 20 of 60 items; the others 18 items of an
// earlier such set and one item it lacks, so that every lookup finds a set
// holding all its items but one.
void NearMiss(std::size_t n, Rng& rng, LineWriter& out) {
  std::vector<Item> pool = ShuffledIds(60, rng);
  std::vector<Set> recent;
  Set set;
  for (std::size_t line = 0; line < n; ++line) {
    if (recent.empty() || rng.Chance(0.5)) {
      SampleDistinct(pool, 20, rng, set);
      if (recent.size() < 1000)
        recent.push_back(set);
      else
        recent[rng.Below(recent.size())] = set;
    } else {
      Set base = recent[rng.Below(recent.size())];
      rng.Shuffle(std::span(base));
      set.assign(base.begin(), base.begin() + 18);
      Item lacking;
      do lacking = pool[rng.Below(pool.size())];
      while (std::find(base.begin(), base.end(), lacking) != base.end());
      set.push_back(lacking);
    }
    out.Write(set);
  }
}

// Large holders: 1,000 to 2,000 sets of 10,000 of 20,000 items first, then
// small sets of 3 to 12 of those items.
void LargeHolders(std::size_t n, Rng& rng, LineWriter& out) {
  std::vector<Item> pool = ShuffledIds(20000, rng);
  const std::size_t large = std::min<std::size_t>(n, rng.Between(1000, 2000));
  Set set;
  for (std::size_t line = 0; line < n; ++line) {
    SampleDistinct(pool, line < large ? 10000 : rng.Between(3, 12), rng, set);
    out.Write(set);
  }
}

// Realistic baskets: 1 to 6 bundles of 2 to 4 items each, bundles
// Zipf-popular among 5,000.
void Bundles(std::size_t n, Rng& rng, LineWriter& out) {
  constexpr std::size_t kBundles = 5000;
  const Zipf popularity(kBundles, 1.0);
  std::vector<Set> bundles(kBundles);
  Item next = 1;
  for (Set& bundle : bundles) {
    for (std::uint64_t k = rng.Between(2, 4); k > 0; --k) bundle.push_back(next++);
  }
  const std::vector<Item> ids = ShuffledIds(next - 1, rng);
  Set set;
  for (std::size_t line = 0; line < n; ++line) {
    set.clear();
    for (std::uint64_t k = rng.Between(1, 6); k > 0; --k) {
      for (const Item item : bundles[popularity(rng)]) {
        if (std::find(set.begin(), set.end(), ids[item - 1]) == set.end()) {
          set.push_back(ids[item - 1]);
        }
      }
    }
    out.Write(set);
  }
}

// Skewed baskets: most hold two to four items, a heavy tail holds hundreds
// (sizes by a Pareto law, capped at 2,000), and items are steeply
// Zipf-popular among 1,000,000 products. 23M lines make about 1 GiB.
void Skewed(std::size_t n, Rng& rng, LineWriter& out) {
  constexpr std::size_t kProducts = 1'000'000, kMaxSize = 2'000;
  const Zipf popularity(kProducts, 1.2);
  const std::vector<Item> ids = ShuffledIds(kProducts, rng);
  Set basket;
  for (std::size_t line = 0; line < n; ++line) {
    const double pareto = 2.1 / std::pow(1.0 - rng.Unit(), 1.0 / 1.4);
    const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(pareto), kMaxSize);
    basket.clear();
    while (basket.size() < size) {
      const Item item = ids[popularity(rng)];
      if (std::find(basket.begin(), basket.end(), item) == basket.end()) basket.push_back(item);
    }
    out.Write(basket);
  }
}

// One line of 100n distinct items, then n lines of 1 to 5 items out of twice
// that range, so that about half of their items lie in the giant line.
void Giant(std::size_t n, Rng& rng, LineWriter& out) {
  const std::size_t width = 100 * n;
  Set set(width);
  for (std::size_t i = 0; i < width; ++i) set[i] = static_cast<Item>(i + 1);
  out.Write(set);
  for (std::size_t line = 0; line < n; ++line) {
    const std::size_t size = rng.Between(1, 5);
    set.clear();
    while (set.size() < size) {
      const Item item = static_cast<Item>(1 + rng.Below(2 * width));
      if (std::find(set.begin(), set.end(), item) == set.end()) set.push_back(item);
    }
    out.Write(set);
  }
}

// Few frequent items, every lookup failing: two classes of 20 items; half
// the sets 10 of one class, half 5 of one and 4 of the other, which no set of
// the first half holds.
void Frequent(std::size_t n, Rng& rng, LineWriter& out) {
  std::vector<Item> first(20), second(20);
  for (Item i = 0; i < 20; ++i) first[i] = i + 1, second[i] = i + 101;
  Set set, part;
  for (std::size_t line = 0; line < n; ++line) {
    const bool swap = rng.Chance(0.5);
    std::vector<Item>& one = swap ? second : first;
    std::vector<Item>& other = swap ? first : second;
    if (line % 2 == 0) {
      SampleDistinct(one, 10, rng, set);
    } else {
      SampleDistinct(one, 5, rng, set);
      SampleDistinct(other, 4, rng, part);
      set.insert(set.end(), part.begin(), part.end());
    }
    out.Write(set);
  }
}

// Items that always come in blocks of 3: sets of 10 or of 5 blocks out of
// 200, so that a set's rarest items nearly always occur together.
void Blocks(std::size_t n, Rng& rng, LineWriter& out) {
  std::vector<Item> blocks = ShuffledIds(200, rng);
  Set chosen, set;
  for (std::size_t line = 0; line < n; ++line) {
    SampleDistinct(blocks, rng.Chance(0.5) ? 10 : 5, rng, chosen);
    set.clear();
    for (const Item b : chosen) {
      for (Item k = 0; k < 3; ++k) set.push_back(3 * b + k);
    }
    out.Write(set);
  }
}

// A downward-closed family over few items: random patterns of 8 to 16 of 40
// items, and every subset of each, each set once, shuffled. Most sets have a
// member one item larger.
void Closed(std::size_t n, Rng& rng, LineWriter& out) {
  std::vector<Item> pool = ShuffledIds(40, rng);
  std::unordered_set<std::string> seen;
  std::vector<Set> sets;
  Set pattern, subset;
  while (sets.size() < n) {
    SampleDistinct(pool, rng.Between(8, 16), rng, pattern);
    for (std::uint32_t mask = 1; mask < (1u << pattern.size()) && sets.size() < n; ++mask) {
      subset.clear();
      for (std::size_t bit = 0; bit < pattern.size(); ++bit) {
        if (mask >> bit & 1) subset.push_back(pattern[bit]);
      }
      if (seen.insert(KeyOf(subset)).second) sets.push_back(subset);
    }
  }
  WriteShuffled(sets, rng, out);
}

// Pairs of colour classes: 60 classes of 8 items; half the sets the union of
// two whole classes, half 3 items of each of two classes, held only when
// some line joined that very pair.
void Colours(std::size_t n, Rng& rng, LineWriter& out) {
  constexpr Item kClasses = 60, kClassSize = 8;
  std::vector<Item> classes(kClasses), members(kClassSize);
  for (Item c = 0; c < kClasses; ++c) classes[c] = c;
  Set pair, set;
  for (std::size_t line = 0; line < n; ++line) {
    SampleDistinct(classes, 2, rng, pair);
    set.clear();
    const std::size_t take = rng.Chance(0.5) ? kClassSize : 3;
    for (const Item c : pair) {
      for (Item k = 0; k < kClassSize; ++k) members[k] = c * kClassSize + k + 1;
      rng.Shuffle(std::span(members));
      set.insert(set.end(), members.begin(), members.begin() + static_cast<std::ptrdiff_t>(take));
    }
    out.Write(set);
  }
}

struct Kind {
  std::string_view name;
  void (*generate)(std::size_t, Rng&, LineWriter&);
};

constexpr Kind kKinds[] = {
    {"sparse", Sparse},
    {"dense", Dense},
    {"mined", Mined},
    {"equal", Equal},
    {"chains", Chains},
    {"dups", Dups},
    {"uniform", Uniform},
    {"midrange", Midrange},
    {"wide", Wide},
    {"growing", Growing},
    {"longlines", LongLines},
    {"empty", Empty},
    {"ones", Ones},
    {"tiny", Tiny},
    {"evenodd", EvenOdd},
    {"forged", Forged},
    {"unforged", Unforged},
    {"repeat-sparse", RepeatSparse},
    {"repeat-dense", RepeatDense},
    {"repeat-25", Repeat25},
    {"repeat-24", Repeat24},
    {"catalogue", Catalogue},
    {"nearmiss", NearMiss},
    {"largeholders", LargeHolders},
    {"bundles", Bundles},
    {"skewed", Skewed},
    {"giant", Giant},
    {"frequent", Frequent},
    {"blocks", Blocks},
    {"closed", Closed},
    {"colours", Colours},
};

int Usage() {
  std::fputs("usage: gen-itemsets KIND [-n SETS] [-s SEED]\nkinds:", stderr);
  for (const Kind& kind : kKinds)
    std::fprintf(stderr, " %.*s", static_cast<int>(kind.name.size()), kind.name.data());
  std::fputs("\n", stderr);
  return 2;
}

bool ParseCount(const char* text, std::uint64_t& value) {
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view name = argv[1];
  const Kind* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const Kind& k) { return k.name == name; });
  if (kind == std::end(kKinds)) return Usage();
  std::uint64_t sets = 100'000, seed = 1;
  for (int i = 2; i < argc; i += 2) {
    const std::string_view flag = argv[i];
    std::uint64_t* target = flag == "-n" ? &sets : flag == "-s" ? &seed : nullptr;
    if (!target || i + 1 == argc || !ParseCount(argv[i + 1], *target)) return Usage();
  }
  Rng rng(seed);
  LineWriter out(rng);
  kind->generate(static_cast<std::size_t>(sets), rng, out);
  if (!out.Finish()) {
    std::fprintf(stderr, "gen-itemsets: write error: %s\n", std::strerror(errno));
    return 2;
  }
  return 0;
}

}  // namespace itemsort

int main(int argc, char** argv) { return itemsort::Main(argc, argv); }
