// The pair screen: a bit per pair of common items, filled class by class, asked before any index.
#include "filter/internal/pair_screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "core/threads.h"

namespace itemsort {
namespace {

// A common item is held by at least this many sets (fewer at small grains,
// so that tests reach the screen): a lookup under a rarer item passes few
// holders, which costs less than the pairs.
constexpr std::uint32_t kLeastHolders = 32;
constexpr std::size_t kGrain = std::size_t{1} << 12;  // the filter's own
// The bits take at most this many bytes, or a byte per item of the sets.
constexpr std::uint64_t kLeastBytes = std::uint64_t{1} << 20;
// The pairs are filled when they are at most this many per item of the sets.
constexpr std::uint64_t kMostPairsPerItem = 4;

// One bit for each pair i < j of the common items [0, m), row by row.
class PairBits {
 public:
  explicit PairBits(std::size_t m)
      : base_(m), bits_(std::make_unique<std::uint64_t[]>((m * (m - 1) / 2 + 63) / 64 + 1)) {
    // Pair (i, j) is bit base_[i] + j: row i begins at i * (2m - i - 1) / 2,
    // and its first pair is (i, i + 1). Unsigned wrap makes base_[0] fine.
    for (std::size_t i = 0; i < m; ++i) base_[i] = i * (2 * m - i - 1) / 2 - i - 1;
  }

  bool Has(std::size_t i, std::size_t j) const noexcept {
    const std::uint64_t b = base_[i] + j;
    return (bits_[b / 64] >> (b % 64)) & 1;
  }

  // Shared: other threads may set bits of the same word.
  void Add(std::size_t i, std::size_t j, bool shared) noexcept {
    const std::uint64_t b = base_[i] + j, bit = std::uint64_t{1} << (b % 64);
    std::uint64_t& word = bits_[b / 64];
    if (!shared) {
      word |= bit;
    } else if (!(std::atomic_ref<std::uint64_t>(word).load(std::memory_order_relaxed) & bit)) {
      std::atomic_ref<std::uint64_t>(word).fetch_or(bit, std::memory_order_relaxed);
    }
  }

 private:
  std::vector<std::uint64_t> base_;
  std::unique_ptr<std::uint64_t[]> bits_;
};

// The common items of a set: the ranks from `first` on, at its end.
template <class R>
std::span<const R> CommonPart(std::span<const R> set, Rank first) noexcept {
  return set.subspan(
      static_cast<std::size_t>(std::lower_bound(set.begin(), set.end(), first) - set.begin()));
}

// True when some two items of `set` (every one common) are never held together.
template <class R>
bool MissesAPair(const PairBits& pairs, std::span<const R> set, Rank first) noexcept {
  // The rarest items' pairs first: the likeliest to be missing.
  for (std::size_t i = 0; i + 1 < set.size(); ++i) {
    for (std::size_t j = i + 1; j < set.size(); ++j) {
      if (!pairs.Has(set[i] - first, set[j] - first)) return true;
    }
  }
  return false;
}

// The rank of the rarest common item: held by enough sets, and among the
// most whose pairs fit the bits' bytes.
Rank FirstCommon(const ItemRanks& ranks, std::uint64_t items, std::size_t grain) {
  const auto least = static_cast<std::uint32_t>(
      std::max<std::size_t>(2, kLeastHolders * std::min(grain, kGrain) / kGrain));
  Rank first = 0, last = static_cast<Rank>(ranks.size());
  while (first < last) {  // holders ascend with the rank
    const Rank mid = first + (last - first) / 2;
    if (ranks.Holders(mid) < least) {
      first = mid + 1;
    } else {
      last = mid;
    }
  }
  const std::uint64_t bytes = std::max(kLeastBytes, items);
  const auto most = static_cast<std::size_t>(std::sqrt(16.0 * static_cast<double>(bytes)));
  return static_cast<Rank>(
      std::max<std::size_t>(first, ranks.size() - std::min(ranks.size(), most)));
}

// What a pass over the sets found: every lookup, those the screen may
// settle, the last of them, and at most how many pairs the sets add (as
// many as with every item common).
struct Survey {
  std::size_t lookups = 0, candidates = 0, last = 0;
  std::uint64_t pairs = 0;
};

template <class R>
bool IsCandidate(const RankedSets<R>& ranked, std::span<const std::uint8_t> keep,
                 const PairScreenRun& run, Rank first, std::size_t p) noexcept {
  if (keep[p] != run.look_up || ranked.HasLoneItem(p)) return false;
  const std::span<const R> set = ranked[p];
  return set.size() >= 2 && set[0] >= first;
}

template <class R>
Survey SurveySets(const RankedSets<R>& ranked, std::span<const std::uint8_t> keep,
                  const PairScreenRun& run, Rank first) {
  const std::size_t n = ranked.size();
  const std::size_t slices = SlicesFor(run.threads, n, run.grain);
  std::vector<Survey> found(slices);
  ForEachSlice(run.threads, n, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
    Survey& here = found[k];
    for (std::size_t p = begin; p < end; ++p) {
      const std::uint64_t size = ranked[p].size();
      here.pairs += size * (size - (size > 0)) / 2;
      here.lookups += keep[p] > 1;
      if (IsCandidate(ranked, keep, run, first, p)) {
        ++here.candidates;
        here.last = p;
      }
    }
  });
  Survey all;
  for (const Survey& s : found) {
    all.lookups += s.lookups;
    all.candidates += s.candidates;
    all.pairs += s.pairs;
    if (s.candidates) all.last = s.last;
  }
  return all;
}

// fn(from, to, shared) for slices [from, to) of the sets [begin, end) on
// `run.threads` threads; `shared` when several slices may run at once.
template <class Fn>
void ForEachInClass(const PairScreenRun& run, std::size_t begin, std::size_t end, Fn&& fn) {
  const std::size_t slices = SlicesFor(run.threads, end - begin, run.grain);
  ForEachSlice(run.threads, end - begin, slices,
               [&](std::size_t, std::size_t from, std::size_t to) {
                 fn(begin + from, begin + to, slices > 1);
               });
}

}  // namespace

template <class R>
std::size_t ScreenByPairs(const RankedSets<R>& ranked, const ItemRanks& ranks,
                          std::span<const std::uint32_t> class_begin, std::span<std::uint8_t> keep,
                          const PairScreenRun& run) {
  const std::size_t n = ranked.size();
  if (n == 0) return 0;
  const std::uint64_t items = ranked.RanksBefore(n);
  const Rank first = FirstCommon(ranks, items, run.grain);
  const Survey survey = SurveySets(ranked, keep, run, first);
  if (survey.candidates == 0 || survey.pairs > kMostPairsPerItem * items) {
    return survey.lookups;
  }
  PairBits pairs(ranks.size() - first);
  std::atomic<std::size_t> settled{0};
  for (std::size_t c = 0; c < class_begin.size() && class_begin[c] <= survey.last; ++c) {
    const std::size_t begin = class_begin[c];
    const std::size_t end =
        c + 1 < class_begin.size() ? std::min<std::size_t>(class_begin[c + 1], n) : n;
    // The class's lookups first: its own sets cannot hold them.
    ForEachInClass(run, begin, end, [&](std::size_t from, std::size_t to, bool) {
      std::size_t here = 0;
      for (std::size_t p = from; p < to; ++p) {
        if (IsCandidate(ranked, keep, run, first, p) && MissesAPair(pairs, ranked[p], first)) {
          keep[p] = 1;
          ++here;
        }
      }
      settled.fetch_add(here, std::memory_order_relaxed);
    });
    if (end > survey.last) break;
    ForEachInClass(run, begin, end, [&](std::size_t from, std::size_t to, bool shared) {
      for (std::size_t p = from; p < to; ++p) {
        const std::span<const R> set = CommonPart(ranked[p], first);
        for (std::size_t i = 0; i + 1 < set.size(); ++i) {
          for (std::size_t j = i + 1; j < set.size(); ++j) {
            pairs.Add(set[i] - first, set[j] - first, shared);
          }
        }
      }
    });
  }
  return survey.lookups - settled;
}

template std::size_t ScreenByPairs(const RankedSets<std::uint16_t>&, const ItemRanks&,
                                   std::span<const std::uint32_t>, std::span<std::uint8_t>,
                                   const PairScreenRun&);
template std::size_t ScreenByPairs(const RankedSets<std::uint32_t>&, const ItemRanks&,
                                   std::span<const std::uint32_t>, std::span<std::uint8_t>,
                                   const PairScreenRun&);

}  // namespace itemsort
