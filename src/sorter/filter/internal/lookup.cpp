// The lookup of one group of sets: the holders of their rarest item passed once.
#include "filter/internal/lookup.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>
#include <numeric>

#include "core/threads.h"
#include "filter/internal/bit_and.h"
#include "filter/internal/bit_compress.h"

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
// Groups with fewer lookup-holder pairs take the hashed strategy, as do
// those of fewer than kFewestBitSlicedLookups lookups.
constexpr std::uint64_t kFewestBitSlicedPairs = std::uint64_t{1} << 14;
// The sample that estimates how often a holder holds a lookup's second item,
// and how large the holders are.
constexpr std::size_t kSampledLookups = 16, kSampledHolders = 32;
// Estimated cost, in steps per holder: a full test of a lookup against a
// holder (a bit-sliced one costs kBitSlicedStepsPerPair).
constexpr double kFullTestSteps = 8;
// Steps of a bit set made from the holders' items, per item, as against
// those of a gathered word.
constexpr std::uint64_t kItemStepsPerGatheredWord = 2;
// Rows of bit sets at most, kBlock / 8 bytes each: 4 MB.
constexpr std::size_t kMostRows = 8192;
constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kNoBits = kNoRow - 1;
// While the holders are screened: a rank some holder has, but no row yet.
constexpr std::uint32_t kSeen = kNoRow - 2;
// A lookup's state: open, held, or ruled out (no holder of the slice has one
// of its items).
constexpr std::uint8_t kOpen = 0, kHeld = 1, kRuledOut = 2;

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
void GroupLookup<R>::Run(std::span<const std::uint32_t> holders, std::span<const Lookup> group,
                         const TableBitSets<R>* table) {
  table_ = table;
  const std::size_t g = group.size();
  held_.assign(g, kOpen);
  // The lookups a holder can still settle are those with a bound above it:
  // in bound order, a suffix that shrinks as the holders ascend.
  lookups_.assign(group.begin(), group.end());
  if (g == 0 || holders.empty()) return;
  std::sort(lookups_.begin(), lookups_.end(),
            [](const Lookup& a, const Lookup& b) { return a.bound < b.bound; });
  passed_ = 0;
  open_count_ = g;
  if (strategy_ == Strategy::kBitSliced ||
      (strategy_ == Strategy::kByCost && BitSlicedPays(holders))) {
    RunBitSliced(holders);
  } else {
    RunHashed(holders);
  }
}

template <class R>
void GroupLookup<R>::RunHashed(std::span<const std::uint32_t> holders) {
  HashSecondItems();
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
  assert(held_[q] == kOpen && q >= passed_ && "only an open lookup is settled");
  held_[q] = kHeld;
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

template <class R>
bool GroupLookup<R>::BitSlicedPays(std::span<const std::uint32_t> holders) const {
  const std::size_t g = lookups_.size();
  if (g < kFewestBitSlicedLookups || g * std::uint64_t{holders.size()} < kFewestBitSlicedPairs) {
    return false;
  }
  const std::size_t lookups = std::min(g, kSampledLookups);
  const std::size_t sampled = std::min(holders.size(), kSampledHolders);
  std::uint64_t pairs = 0, hits = 0, items = 0;
  for (std::size_t j = 0; j < sampled; ++j) {
    items += sets_[holders[SliceBegin(holders.size(), j, sampled)]].size();
  }
  for (std::size_t i = 0; i < lookups; ++i) {
    const Lookup& lookup = lookups_[SliceBegin(g, i, lookups)];
    const R second = sets_[lookup.position][1];
    for (std::size_t j = 0; j < sampled; ++j) {
      const std::uint32_t at = holders[SliceBegin(holders.size(), j, sampled)];
      if (at >= lookup.bound) break;
      const std::span<const R> container = sets_[at];
      ++pairs;
      hits += std::binary_search(container.begin(), container.end(), second);
    }
  }
  if (pairs == 0) return false;
  // Per holder: both strategies read its items once (the hashed one only
  // when it is small); then the hashed one tests the lookups whose second
  // item it holds, or every lookup when it is large, and the bit-sliced one
  // ANDs a few bit sets per lookup.
  const double size = static_cast<double>(items) / static_cast<double>(sampled);
  const double open = static_cast<double>(g);
  const double hit_rate = static_cast<double>(hits) / static_cast<double>(pairs);
  const double hashed = size <= static_cast<double>(kItemsPerLookup) * open
                            ? size + hit_rate * open * kFullTestSteps
                            : open * kFullTestSteps;
  return size + open * kBitSlicedStepsPerPair < hashed;
}

template <class R>
void GroupLookup<R>::RunBitSliced(std::span<const std::uint32_t> holders) {
  // The ranks of the lookups after their rarest item get a row once some
  // holder of a block has them.
  needed_ranks_.clear();
  for (const Lookup& lookup : lookups_) {
    const std::span<const R> set = sets_[lookup.position];
    if (row_of_.size() <= set.back()) row_of_.resize(std::size_t{set.back()} + 1, kNoRow);
    for (std::size_t i = 1; i < set.size(); ++i) {
      if (row_of_[set[i]] == kNoRow) needed_ranks_.push_back(set[i]);
      row_of_[set[i]] = kNoBits;
    }
  }
  const std::size_t needed = needed_ranks_.size();
  if (needed <= kMostRows || strategy_ == Strategy::kBitSliced) {
    // Holders at or past the last bound can hold no lookup of the group.
    const auto useful = static_cast<std::size_t>(
        std::lower_bound(holders.begin(), holders.end(), lookups_.back().bound) - holders.begin());
    // Within one block its own rows rule out as much.
    if (useful > block_) RuleOutUnheldItems(holders.first(useful), needed);
    for (std::size_t b = 0; b < useful; b += block_) {
      const auto block = holders.subspan(b, std::min(block_, useful - b));
      if (!PassBoundsUpTo(block[0])) break;
      MakeBitSets(block, b / block_);
      for (std::size_t q = passed_; q < lookups_.size() && open_count_ != 0; ++q) {
        // Each block reads every open lookup's set again: asked for ahead.
        if (q + kPlaceAhead < lookups_.size())
          sets_.PrefetchPlace(lookups_[q + kPlaceAhead].position);
        if (q + kRanksAhead < lookups_.size())
          sets_.PrefetchRanks(lookups_[q + kRanksAhead].position);
        if (held_[q]) continue;
        const auto prefix =
            lookups_[q].bound > block.back()
                ? block.size()
                : static_cast<std::size_t>(
                      std::lower_bound(block.begin(), block.end(), lookups_[q].bound) -
                      block.begin());
        if (prefix != 0 && HeldInBlock(lookups_[q], prefix, row_ranks_.size() == needed)) {
          Settle(q);
        }
      }
      ClearBitSets();
    }
  }
  for (const Lookup& lookup : lookups_) {
    for (const R r : sets_[lookup.position]) {
      if (r < row_of_.size()) row_of_[r] = kNoRow;
    }
  }
  // Too many items for rows: the hashed strategy instead.
  if (needed > kMostRows && strategy_ != Strategy::kBitSliced) RunHashed(holders);
}

template <class R>
std::size_t GroupLookup<R>::MarkHeldItems(std::span<const std::uint32_t> holders, std::size_t seen,
                                          std::size_t needed) {
  const R rarest = sets_[lookups_[0].position][0];
  for (std::size_t h = 0; h < holders.size() && seen < needed; ++h) {
    if (h + kPlaceAhead < holders.size()) sets_.PrefetchPlace(holders[h + kPlaceAhead]);
    if (h + kRanksAhead < holders.size()) sets_.PrefetchRanks(holders[h + kRanksAhead]);
    const std::span<const R> container = sets_[holders[h]];
    for (auto it = std::upper_bound(container.begin(), container.end(), rarest);
         it != container.end() && *it < row_of_.size(); ++it) {
      if (row_of_[*it] == kNoBits) {
        row_of_[*it] = kSeen;
        ++seen;
      }
    }
  }
  return seen;
}

template <class R>
void GroupLookup<R>::RuleOutUnheldItems(std::span<const std::uint32_t> holders,
                                        std::size_t needed) {
  // A pass over the holders marks the lookups' items that some holder has;
  // a lookup with an item none has is ruled out for all blocks at once. Where
  // items come in classes (a holder of the rarest item has only items of its
  // class), that settles the group in a pass instead of a test per block.
  // The first block's holders decide whether the pass goes on: unless most
  // lookups have an item none of them has, it would rule out too few to pay.
  const std::size_t first = std::min(block_, holders.size());
  std::size_t seen = MarkHeldItems(holders.first(first), 0, needed);
  const auto unheld = [&](std::size_t q) {
    return std::ranges::any_of(sets_[lookups_[q].position].subspan(1),
                               [&](R r) { return row_of_[r] == kNoBits; });
  };
  std::size_t candidates = 0;
  if (seen < needed) {
    for (std::size_t q = 0; q < lookups_.size(); ++q) candidates += unheld(q);
  }
  if (2 * candidates > lookups_.size()) {
    seen = MarkHeldItems(holders.subspan(first), seen, needed);
    for (std::size_t q = 0; q < lookups_.size() && seen < needed; ++q) {
      if (unheld(q)) {
        held_[q] = kRuledOut;
        --open_count_;
      }
    }
  }
  for (const Lookup& lookup : lookups_) {
    for (const R r : sets_[lookup.position].subspan(1)) row_of_[r] = kNoBits;
  }
}

template <class R>
void GroupLookup<R>::MakeBitSets(std::span<const std::uint32_t> block, std::size_t index) {
  if (GatherPays(block, index)) {
    GatherBitSets(block);
  } else {
    MakeBitSetsFromHolders(block);
  }
}

template <class R>
bool GroupLookup<R>::GatherPays(std::span<const std::uint32_t> block, std::size_t index) const {
  if (table_ == nullptr) return false;
  // Forced to bit sets, both ways are taken, block by block.
  if (strategy_ == Strategy::kBitSliced) return index % 2 == 0;
  // A gather reads a word of each needed rank's bit set for each 64
  // positions the block spans; the holders' items cost a few steps each.
  const std::uint64_t span = block.back() / 64 - block.front() / 64 + 1;
  std::uint64_t items = 0;
  for (const std::uint32_t h : block) items += sets_[h].size();
  return needed_ranks_.size() * span <= kItemStepsPerGatheredWord * items;
}

template <class R>
void GroupLookup<R>::GatherBitSets(std::span<const std::uint32_t> block) {
  // The holders of the block are exactly the positions from its first to its
  // last holder in the bit set of the group's rarest rank: with those as the
  // masks, each rank's row is its table bit set seen through them.
  constexpr std::size_t kWords = kBlock / 64;
  const R rarest = sets_[lookups_[0].position][0];
  const std::size_t first = block.front(), last = block.back(), from = first / 64;
  const std::uint64_t* const holds = table_->Row(rarest) + from;
  masks_.assign(holds, holds + (last / 64 - from + 1));
  masks_.front() &= ~std::uint64_t{0} << (first % 64);
  masks_.back() &= ~std::uint64_t{0} >> (63 - last % 64);
  assert(std::accumulate(masks_.begin(), masks_.end(), std::size_t{0},
                         [](std::size_t n, std::uint64_t w) {
                           return n + static_cast<std::size_t>(std::popcount(w));
                         }) == block.size() &&
         "the block's holders are not the rarest rank's positions");
  if (bits_.size() < needed_ranks_.size() * kWords) bits_.resize(needed_ranks_.size() * kWords, 0);
  for (const std::uint32_t r : needed_ranks_) {
    const auto row = static_cast<std::uint32_t>(row_ranks_.size());
    row_of_[r] = row;
    row_ranks_.push_back(r);
    std::uint64_t* const out = bits_.data() + std::size_t{row} * kWords;
    CompressBits(table_->Row(r) + from, masks_.data(), masks_.size(), out);
  }
}

template <class R>
void GroupLookup<R>::MakeBitSetsFromHolders(std::span<const std::uint32_t> block) {
  constexpr std::size_t kWords = kBlock / 64;
  const R rarest = sets_[lookups_[0].position][0];
  for (std::size_t h = 0; h < block.size(); ++h) {
    if (h + kPlaceAhead < block.size()) sets_.PrefetchPlace(block[h + kPlaceAhead]);
    if (h + kRanksAhead < block.size()) sets_.PrefetchRanks(block[h + kRanksAhead]);
    const std::span<const R> container = sets_[block[h]];
    for (auto it = std::upper_bound(container.begin(), container.end(), rarest);
         it != container.end() && *it < row_of_.size(); ++it) {
      std::uint32_t row = row_of_[*it];
      if (row == kNoRow) continue;
      if (row == kNoBits) {
        row = static_cast<std::uint32_t>(row_ranks_.size());
        row_ranks_.push_back(*it);
        row_count_.push_back(0);
        row_of_[*it] = row;
        if (bits_.size() < (row + 1) * kWords) {
          bits_.resize(std::max(2 * bits_.size(), (row + 1) * kWords), 0);
        }
      }
      bits_[row * kWords + h / 64] |= std::uint64_t{1} << (h % 64);
      ++row_count_[row];
    }
  }
}

template <class R>
bool GroupLookup<R>::HeldInBlock(const Lookup& lookup, std::size_t prefix, bool complete) const {
  // The AND of the bit sets of the lookup's items after its rarest, over the
  // block's first `prefix` holders, which lie below its bound. An item that
  // no holder of the block has (kNoBits) ends it at once, and the item fewest
  // holders of the block have goes first: where items come in classes or
  // blocks, one of them is missing from the whole block or nearly so, and
  // that decides the lookup before its more common items are read.
  constexpr std::size_t kWords = kBlock / 64;
  const std::span<const R> set = sets_[lookup.position].subspan(1);
  if (complete) {
    // Every item has a row: the plain AND, without the first pass.
    return AndIsNotZero(
        set.size(),
        [&](std::size_t k) { return bits_.data() + std::size_t{row_of_[set[k]]} * kWords; },
        prefix);
  }
  std::size_t least = 0;
  for (std::size_t k = 0; k < set.size(); ++k) {
    const std::uint32_t row = row_of_[set[k]];
    if (row == kNoBits) return false;
    if (row_count_[row] < row_count_[row_of_[set[least]]]) least = k;
  }
  return AndIsNotZero(
      set.size(),
      [&](std::size_t k) {
        // The least row first, and the first in its place.
        const std::size_t at = k == 0 ? least : k == least ? 0 : k;
        return bits_.data() + std::size_t{row_of_[set[at]]} * kWords;
      },
      prefix);
}

template <class R>
void GroupLookup<R>::ClearBitSets() {
  constexpr std::size_t kWords = kBlock / 64;
  std::fill(bits_.begin(), bits_.begin() + static_cast<std::ptrdiff_t>(row_ranks_.size() * kWords),
            0);
  for (const std::uint32_t r : row_ranks_) row_of_[r] = kNoBits;
  row_ranks_.clear();
  row_count_.clear();
}

template <class R>
void GroupLookup<R>::RunOnTable(const TableBitSets<R>& table, std::span<const Lookup> group) {
  held_.assign(group.size(), 0);
  lookups_.assign(group.begin(), group.end());
  for (std::size_t q = 0; q < group.size(); ++q) {
    held_[q] = table.HeldBelow(sets_[group[q].position], group[q].bound);
  }
}

template class GroupLookup<std::uint16_t>;
template class GroupLookup<std::uint32_t>;

}  // namespace itemsort
