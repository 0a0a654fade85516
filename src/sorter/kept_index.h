// The index of kept sets that the containment lookup searches.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "item_ranks.h"

namespace itemsort {

/// A kept set's number: 0, 1, 2, ... in the order the sets are kept, which is
/// their order in the table.
using SetId = std::uint32_t;

/// Where each ranked item's bit lies in a 64-bit signature. The multiplier is
/// chosen per run, so no input can pick items that share a bit.
class SignatureBits {
 public:
  explicit SignatureBits(std::uint64_t seed) noexcept : multiplier_(seed | 1) {}
  std::uint64_t operator()(Rank r) const noexcept {
    return std::uint64_t{1} << ((r * multiplier_) >> 58);
  }

 private:
  std::uint64_t multiplier_;
};

/// For every ranked item, the ids of the kept sets that hold it, ascending;
/// for every kept set, its place in the table and the signature of its ranked
/// items. Space is reserved from the items' holder counts but only the part
/// written is ever touched.
class KeptIndex {
 public:
  /// REQUIRES: at most `most_sets` sets are added.
  KeptIndex(const ItemRanks& ranks, std::size_t most_sets, SignatureBits bits);

  /// How many sets have been added.
  SetId size() const noexcept { return count_; }

  /// Adds the set at `position` of the table, whose distinct ranked items are
  /// `ranks` (in any order), as id size().
  /// REQUIRES: sets are added in table order, each set once.
  void Add(std::uint32_t position, std::span<const Rank> ranks);

  /// The ids below `bound` of the kept sets holding the item of rank `r`.
  std::span<const SetId> Holders(Rank r, SetId bound) const noexcept;

  std::uint64_t Signature(SetId id) const noexcept { return signature_[id]; }
  std::uint32_t Position(SetId id) const noexcept { return position_[id]; }
  void PrefetchSignature(SetId id) const noexcept { __builtin_prefetch(&signature_[id]); }

  const SignatureBits& bits() const noexcept { return bits_; }

 private:
  struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
  };
  template <class T>
  using Zeroed = std::unique_ptr<T[], FreeDeleter>;
  template <class T>
  static Zeroed<T> ZeroedArray(std::size_t n);

  SignatureBits bits_;
  SetId count_ = 0;
  std::vector<std::uint64_t> start_;   // per rank: where its ids begin in ids_
  std::vector<std::uint32_t> filled_;  // per rank: how many ids it has
  Zeroed<SetId> ids_;
  Zeroed<std::uint64_t> signature_;
  Zeroed<std::uint32_t> position_;
};

}  // namespace itemsort
