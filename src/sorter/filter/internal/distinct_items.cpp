// Settling by distinct items: a hash of every set's distinct items, the first set of each found.
#include "filter/internal/distinct_items.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "core/threads.h"

namespace itemsort {
namespace {

struct Distinct {
  std::uint64_t hash;
  std::uint32_t count;
};

Distinct DistinctOf(ItemSpan set) noexcept {
  std::uint64_t h = 0x243F6A8885A308D3ull;
  std::uint32_t count = 0;
  for (std::size_t j = 0; j < set.size(); ++j) {
    if (j > 0 && set[j] == set[j - 1]) continue;
    h = std::rotl((h ^ static_cast<std::uint32_t>(set[j])) * 0x9E3779B97F4A7C15ull, 29);
    ++count;
  }
  return {h ^ h >> 31, count};
}

bool SameDistinct(ItemSpan a, ItemSpan b) noexcept {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] != b[j]) return false;
    const Item x = a[i];
    while (i < a.size() && a[i] == x) ++i;
    while (j < b.size() && b[j] == x) ++j;
  }
  return i == a.size() && j == b.size();
}

// The first position of every distinct hash, in open addressing: a slot
// holds a position + 1, or 0.
class FirstOfHash {
 public:
  FirstOfHash(const std::vector<Distinct>& distinct, std::size_t n)
      : slots_(std::bit_ceil(n + n / 2 + 2), 0), mask_(slots_.size() - 1), distinct_(distinct) {
    for (std::size_t p = 0; p < n; ++p) {
      std::size_t i = distinct[p].hash & mask_;
      while (slots_[i] != 0 && distinct[slots_[i] - 1].hash != distinct[p].hash)
        i = (i + 1) & mask_;
      if (slots_[i] == 0) slots_[i] = static_cast<std::uint32_t>(p + 1);
    }
  }

  // The first position whose hash is that of `p`.
  std::size_t First(std::size_t p) const noexcept {
    std::size_t i = distinct_[p].hash & mask_;
    while (distinct_[slots_[i] - 1].hash != distinct_[p].hash) i = (i + 1) & mask_;
    return slots_[i] - 1;
  }

 private:
  std::vector<std::uint32_t> slots_;
  std::size_t mask_;
  const std::vector<Distinct>& distinct_;
};

}  // namespace

std::size_t SettleByDistinctItems(const SetCopy& copy, std::span<std::uint8_t> keep,
                                  const DistinctItemsRun& run) {
  std::size_t n = copy.size();
  while (n > 0 && keep[n - 1] <= 1) --n;  // no set after the last lookup holds one
  const std::size_t slices = SlicesFor(run.threads, n, run.grain);
  std::vector<Distinct> distinct(n);
  std::vector<std::uint32_t> most(slices + 1, 0);  // most distinct items before each slice
  ForEachSlice(run.threads, n, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      distinct[p] = DistinctOf(copy[p]);
      most[k + 1] = std::max(most[k + 1], distinct[p].count);
    }
  });
  for (std::size_t k = 1; k <= slices; ++k) most[k] = std::max(most[k], most[k - 1]);
  const FirstOfHash first(distinct, n);
  std::vector<std::size_t> left(slices, 0);
  ForEachSlice(run.threads, n, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
    std::uint32_t before = most[k];  // the most distinct items of the sets before p
    for (std::size_t p = begin; p < end; before = std::max(before, distinct[p].count), ++p) {
      if (keep[p] != run.look_up && keep[p] != run.look_up_repeats) continue;
      const std::size_t q = first.First(p);
      if (q < p && SameDistinct(copy[q], copy[p])) {
        keep[p] = 0;
      } else if (q == p && keep[p] == run.look_up_repeats && before <= distinct[p].count) {
        keep[p] = 1;
      } else {
        ++left[k];
      }
    }
  });
  std::size_t all = 0;
  for (const std::size_t l : left) all += l;
  return all;
}

}  // namespace itemsort
