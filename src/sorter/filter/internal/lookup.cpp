// The lookup of one lead item's sets: its holders passed once, by item hash or by direct test.
#include "filter/internal/lookup.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>

namespace itemsort {
namespace {

constexpr std::uint32_t kEnd = std::numeric_limits<std::uint32_t>::max();
// Sets are asked for in two steps: their place far ahead, their ranks nearer.
constexpr std::size_t kPlaceAhead = 16, kRanksAhead = 8;
// A bit per second-rarest item of the group, folded into 65,536: a holder's
// rank whose bit is clear is no lookup's second item and needs no probe.
constexpr std::size_t kSecondWords = 1024;
// A holder of up to this many items per unsettled lookup has its items hashed;
// a larger one is tested against each lookup instead.
constexpr std::size_t kItemsPerLookup = 4;

// True when every rank of `set` occurs in `container`, both ascending.
template <class R>
bool HoldsAll(std::span<const R> container, std::span<const R> set) noexcept {
  if (set.front() < container.front() || set.back() > container.back()) return false;
  const R* p = container.data();
  const R* const end = p + container.size();
  for (R x : set) {
    // Everything before p is less than x; gallop to the first rank not less,
    // as a container is often far larger than the set.
    std::size_t step = 1;
    while (p + step < end && p[step] < x) {
      p += step;
      step *= 2;
    }
    p = std::lower_bound(p, std::min(p + step + 1, end), x);
    if (p == end || *p != x) return false;
  }
  return true;
}

}  // namespace

template <class R>
void LookUpGroup(const RankedSets<R>& sets, std::span<const std::uint32_t> holders,
                 std::span<const Lookup> lookups, std::uint64_t seed, LookupScratch& scratch) {
  const std::size_t g = lookups.size();
  scratch.held.assign(g, 0);
  // The lookups a holder can still settle are those with a bound above it:
  // in bound order, a suffix that shrinks as the holders ascend.
  std::vector<Lookup>& group = scratch.lookups;
  group.assign(lookups.begin(), lookups.end());
  if (g == 0 || holders.empty()) return;
  std::sort(group.begin(), group.end(),
            [](const Lookup& a, const Lookup& b) { return a.bound < b.bound; });
  const auto bits = static_cast<int>(std::bit_width(2 * g - 1));
  const int shift = 64 - bits;
  const std::uint64_t multiplier = seed | 1;
  const auto hash = [&](std::uint32_t x) {
    return static_cast<std::size_t>((x * multiplier) >> shift);
  };
  scratch.bucket.assign(std::size_t{1} << bits, kEnd);
  scratch.open.resize(g);
  for (std::size_t q = 0; q < g; ++q) scratch.open[q] = static_cast<std::uint32_t>(q);
  scratch.next.resize(g);
  scratch.second.resize(g);
  scratch.seconds.resize(kSecondWords);
  for (std::size_t q = 0; q < g; ++q) {
    const std::uint32_t second = sets[group[q].position][1];
    scratch.seconds[(second >> 6) % kSecondWords] |= std::uint64_t{1} << (second & 63);
    std::uint32_t& head = scratch.bucket[hash(second)];
    scratch.second[q] = second;
    scratch.next[q] = head;
    head = static_cast<std::uint32_t>(q);
  }
  const R lead = sets[group[0].position][0];
  std::size_t low = 0;   // group[low, g) have bounds above the current holder
  std::size_t open = g;  // of them, not yet held
  const auto settle = [&](std::size_t q) {
    scratch.held[q] = 1;
    --open;
  };
  for (std::size_t h = 0; h < holders.size(); ++h) {
    const std::uint32_t at = holders[h];
    while (low < g && group[low].bound <= at) {
      if (!scratch.held[low]) --open;
      ++low;
    }
    if (open == 0) break;
    if (h + kPlaceAhead < holders.size()) sets.PrefetchPlace(holders[h + kPlaceAhead]);
    if (h + kRanksAhead < holders.size()) sets.PrefetchRanks(holders[h + kRanksAhead]);
    const std::span<const R> container = sets[at];
    if (container.size() <= kItemsPerLookup * open) {
      // Ranks below the lead's cannot be a second-rarest item.
      // Lookups that are settled or whose bound has passed leave the chains
      // as they are met, so no later holder walks over them again.
      for (auto it = std::upper_bound(container.begin(), container.end(), lead);
           it != container.end(); ++it) {
        if (!(scratch.seconds[(*it >> 6) % kSecondWords] >> (*it & 63) & 1)) continue;
        std::uint32_t* link = &scratch.bucket[hash(*it)];
        for (std::uint32_t q = *link; q != kEnd; q = *link) {
          if (q < low || scratch.held[q]) {
            *link = scratch.next[q];
          } else if (scratch.second[q] == *it && HoldsAll(container, sets[group[q].position])) {
            settle(q);
            *link = scratch.next[q];
          } else {
            link = &scratch.next[q];
          }
        }
      }
    } else {
      // The open lookups, compacted as they are passed: when few are left, a
      // large holder costs a few tests, not a pass over the whole group.
      std::size_t kept = 0;
      for (const std::uint32_t q : scratch.open) {
        if (q < low || scratch.held[q]) continue;
        if (HoldsAll(container, sets[group[q].position])) {
          settle(q);
        } else {
          scratch.open[kept++] = q;
        }
      }
      scratch.open.resize(kept);
    }
  }
  // The seconds' words go back to zero for the next group.
  for (std::size_t q = 0; q < g; ++q) scratch.seconds[(scratch.second[q] >> 6) % kSecondWords] = 0;
}

template void LookUpGroup(const RankedSets<std::uint16_t>&, std::span<const std::uint32_t>,
                          std::span<const Lookup>, std::uint64_t, LookupScratch&);
template void LookUpGroup(const RankedSets<std::uint32_t>&, std::span<const std::uint32_t>,
                          std::span<const Lookup>, std::uint64_t, LookupScratch&);

}  // namespace itemsort
