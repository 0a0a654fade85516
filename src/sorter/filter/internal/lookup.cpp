// The lookup of one group of sets: the holders of their rarest item passed once.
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
// A holder of up to this many items per open lookup has its items hashed;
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
void GroupLookup<R>::Run(std::span<const std::uint32_t> holders, std::span<const Lookup> group) {
  const std::size_t g = group.size();
  held_.assign(g, 0);
  // The lookups a holder can still settle are those with a bound above it:
  // in bound order, a suffix that shrinks as the holders ascend.
  lookups_.assign(group.begin(), group.end());
  if (g == 0 || holders.empty()) return;
  std::sort(lookups_.begin(), lookups_.end(),
            [](const Lookup& a, const Lookup& b) { return a.bound < b.bound; });
  HashSecondItems();
  passed_ = 0;
  open_count_ = g;
  for (std::size_t h = 0; h < holders.size(); ++h) {
    if (!PassBoundsUpTo(holders[h])) break;
    if (h + kPlaceAhead < holders.size()) sets_.PrefetchPlace(holders[h + kPlaceAhead]);
    if (h + kRanksAhead < holders.size()) sets_.PrefetchRanks(holders[h + kRanksAhead]);
    const std::span<const R> container = sets_[holders[h]];
    if (container.size() <= kItemsPerLookup * open_count_) {
      ProbeSecondItems(container);
    } else {
      TestEachOpen(container);
    }
  }
  ClearSecondBits();
}

template <class R>
void GroupLookup<R>::HashSecondItems() {
  const std::size_t g = lookups_.size();
  shift_ = 64 - static_cast<int>(std::bit_width(2 * g - 1));
  bucket_.assign(std::size_t{1} << (64 - shift_), kEnd);
  open_.resize(g);
  for (std::size_t q = 0; q < g; ++q) open_[q] = static_cast<std::uint32_t>(q);
  next_.resize(g);
  second_.resize(g);
  may_be_second_.resize(kSecondWords);
  for (std::size_t q = 0; q < g; ++q) {
    const std::uint32_t second = sets_[lookups_[q].position][1];
    may_be_second_[(second >> 6) % kSecondWords] |= std::uint64_t{1} << (second & 63);
    std::uint32_t& head = bucket_[Bucket(second)];
    second_[q] = second;
    next_[q] = head;
    head = static_cast<std::uint32_t>(q);
  }
}

template <class R>
void GroupLookup<R>::ClearSecondBits() {
  for (const std::uint32_t second : second_) may_be_second_[(second >> 6) % kSecondWords] = 0;
}

template <class R>
bool GroupLookup<R>::MayBeSecond(std::uint32_t r) const noexcept {
  return may_be_second_[(r >> 6) % kSecondWords] >> (r & 63) & 1;
}

template <class R>
std::size_t GroupLookup<R>::Bucket(std::uint32_t r) const noexcept {
  return static_cast<std::size_t>((r * (seed_ | 1)) >> shift_);
}

template <class R>
bool GroupLookup<R>::PassBoundsUpTo(std::uint32_t at) {
  while (passed_ < lookups_.size() && lookups_[passed_].bound <= at) {
    if (!held_[passed_]) --open_count_;
    ++passed_;
  }
  return open_count_ != 0;
}

template <class R>
void GroupLookup<R>::Settle(std::size_t q) {
  assert(!held_[q] && q >= passed_ && "only an open lookup is settled");
  held_[q] = 1;
  --open_count_;
}

template <class R>
void GroupLookup<R>::ProbeSecondItems(std::span<const R> container) {
  // Ranks up to the rarest item's cannot be a second-rarest item. Lookups
  // that are settled or whose bound has passed leave the chains as they are
  // met, so no later holder walks over them again.
  const R rarest = sets_[lookups_[0].position][0];
  for (auto it = std::upper_bound(container.begin(), container.end(), rarest);
       it != container.end(); ++it) {
    if (!MayBeSecond(*it)) continue;
    std::uint32_t* link = &bucket_[Bucket(*it)];
    for (std::uint32_t q = *link; q != kEnd; q = *link) {
      if (q < passed_ || held_[q]) {
        *link = next_[q];
      } else if (second_[q] == *it && HoldsAll(container, sets_[lookups_[q].position])) {
        Settle(q);
        *link = next_[q];
      } else {
        link = &next_[q];
      }
    }
  }
}

template <class R>
void GroupLookup<R>::TestEachOpen(std::span<const R> container) {
  // The open lookups, compacted as they are passed: when few are left, a
  // large holder costs a few tests, not a pass over the whole group.
  std::size_t kept = 0;
  for (const std::uint32_t q : open_) {
    if (q < passed_ || held_[q]) continue;
    if (HoldsAll(container, sets_[lookups_[q].position])) {
      Settle(q);
    } else {
      open_[kept++] = q;
    }
  }
  open_.resize(kept);
}

template class GroupLookup<std::uint16_t>;
template class GroupLookup<std::uint32_t>;

}  // namespace itemsort
