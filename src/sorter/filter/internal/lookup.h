// Looking sets up among earlier sets: which of them does some earlier set hold?
#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

#include "filter/containment_filter.h"
#include "filter/internal/ranked_sets.h"
#include "filter/internal/table_bit_sets.h"

namespace itemsort {

/// One set to look up: held when a set at a position below `bound` holds all
/// its distinct items. REQUIRES: it has two distinct ranked items at least.
struct Lookup {
  std::uint32_t position;
  std::uint32_t bound;
};

/// Estimated steps of the bit-sliced strategy per holder and lookup: a few
/// items' bit sets ANDed, 64 holders a word.
inline constexpr double kBitSlicedStepsPerPair = 1.0 / 8;

/// Looks up a group of sets with the same rarest item among some of that
/// item's holders, in one of two strategies chosen per group by estimated
/// cost. Hashed: the holders are passed once for the whole group; a small
/// holder has its items looked up in a hash of the group's second-rarest
/// items, a large one is tested against each open lookup, so a huge set costs
/// no more than a few tests per lookup. Bit-sliced, for groups whose holders
/// mostly hold the second-rarest items too (dense sets, few frequent items,
/// items in blocks), where the hash would screen out nothing: the holders in
/// blocks, each block as one bit set per item over its holders, so
/// that a lookup is the AND of its items' bit sets, ended early when it comes
/// to zero. One object per thread: its arrays are reused from one group to
/// the next.
template <class R>
class GroupLookup {
 public:
  using Strategy = FilterOptions::GroupStrategy;
  /// Holders per block of the bit-sliced strategy, at most.
  static constexpr std::size_t kBlock = 4096;
  /// Smaller groups take the hashed strategy: their cost is small in any case.
  static constexpr std::size_t kFewestBitSlicedLookups = 8;

  /// `seed` keys the hash of second-rarest items; blocks hold `block`
  /// holders (tests make them small). REQUIRES: block in [1, kBlock].
  GroupLookup(const RankedSets<R>& sets, std::uint64_t seed, Strategy strategy,
              std::size_t block = kBlock)
      : sets_(sets), seed_(seed), strategy_(strategy), block_(block) {
    assert(block >= 1 && block <= kBlock && "block size out of range");
  }

  /// Looks up every set of `group` among the sets at `holders` (ascending
  /// positions), each of which holds the group's rarest item. `holders` may
  /// be any slice of that item's holders, so that one group can be split
  /// between threads. Afterwards lookups() holds the group in some order, and
  /// Held(q) is true exactly when lookups()[q] is held by one of `holders`.
  /// With `table`, the table's bit sets over every holder, the bit-sliced
  /// strategy may gather its blocks' bit sets from them instead of from the
  /// holders' items.
  /// REQUIRES: the sets of `group` all have the same rarest item.
  void Run(std::span<const std::uint32_t> holders, std::span<const Lookup> group,
           const TableBitSets<R>* table = nullptr);

  /// The same for a whole group through the table's bit sets, no holder
  /// list needed: each lookup the AND of its items' bit sets below its bound.
  void RunOnTable(const TableBitSets<R>& table, std::span<const Lookup> group);

  std::span<const Lookup> lookups() const noexcept { return lookups_; }
  bool Held(std::size_t q) const noexcept { return held_[q] == 1; }

 private:
  void HashSecondItems();
  void ClearSecondBits();
  bool MayBeSecond(std::uint32_t r) const noexcept;
  std::size_t Bucket(std::uint32_t r) const noexcept;
  // Passes the lookups whose bound is at most `at`; false when none is open.
  bool PassBoundsUpTo(std::uint32_t at);
  void Settle(std::size_t q);
  // The hashed strategy, and its two ways of testing a holder against the
  // open lookups.
  void RunHashed(std::span<const std::uint32_t> holders);
  void ProbeSecondItems(std::span<const R> container);
  void TestEachOpen(std::span<const R> container);
  // Whether the bit-sliced strategy is expected to cost less, from a sample
  // of how often holders hold the lookups' second-rarest items.
  bool BitSlicedPays(std::span<const std::uint32_t> holders) const;
  // The bit-sliced strategy: each block's bit sets made, the open lookups
  // tested against them, and the bit sets cleared.
  void RunBitSliced(std::span<const std::uint32_t> holders);
  // Rules out the lookups with an item that none of `holders` has; `needed`
  // is how many distinct items the lookups have after their rarest.
  void RuleOutUnheldItems(std::span<const std::uint32_t> holders, std::size_t needed);
  // Marks kSeen the lookups' items that `holders` have, until `needed` are
  // seen; returns how many are, counting `seen` from before.
  std::size_t MarkHeldItems(std::span<const std::uint32_t> holders, std::size_t seen,
                            std::size_t needed);
  // The block's bit sets, from the holders' items or gathered from the
  // table's bit sets, whichever is expected to cost less; the `index`th block.
  void MakeBitSets(std::span<const std::uint32_t> block, std::size_t index);
  bool GatherPays(std::span<const std::uint32_t> block, std::size_t index) const;
  void MakeBitSetsFromHolders(std::span<const std::uint32_t> block);
  void GatherBitSets(std::span<const std::uint32_t> block);
  // `complete`: every item of the lookups has a row in this block.
  bool HeldInBlock(const Lookup& lookup, std::size_t prefix, bool complete) const;
  void ClearBitSets();

  const RankedSets<R>& sets_;
  const std::uint64_t seed_;
  const Strategy strategy_;
  const std::size_t block_;
  std::vector<Lookup> lookups_;               // the group in bound order
  std::vector<std::uint8_t> held_;            // per lookup: open, held or ruled out
  std::vector<std::uint32_t> second_;         // per lookup: its second-rarest item
  std::vector<std::uint32_t> next_;           // per lookup: the next in its hash chain
  std::vector<std::uint32_t> bucket_;         // per hash value: the first lookup of its chain
  std::vector<std::uint64_t> may_be_second_;  // a bit per second item, folded; zero between groups
  std::vector<std::uint32_t> open_;           // a list holding at least every open lookup
  int shift_ = 64;                            // of the hash
  std::size_t passed_ = 0;      // lookups_[0, passed_) have bounds at or below the holder
  std::size_t open_count_ = 0;  // of lookups_[passed_, ...), those not yet held
  // Bit-sliced: per rank, the row of its bit set in the block, kNoRow for a
  // rank of no lookup, kNoBits for one that no holder of the block has.
  std::vector<std::uint32_t> row_of_;
  std::vector<std::uint64_t> bits_;       // kBlock / 64 words a row, zero between blocks
  std::vector<std::uint32_t> row_ranks_;  // the rank of each row
  // The holders of the block in each row, for blocks made from the holders'
  // items; a gathered block has a row for every rank and needs no counts.
  std::vector<std::uint32_t> row_count_;
  const TableBitSets<R>* table_ = nullptr;
  std::vector<std::uint32_t> needed_ranks_;  // the lookups' ranks after their rarest, once each
  std::vector<std::uint64_t> masks_;         // the block's holders among the table's positions
};

extern template class GroupLookup<std::uint16_t>;
extern template class GroupLookup<std::uint32_t>;

}  // namespace itemsort
