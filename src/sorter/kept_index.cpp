// The kept sets' inverted index: one id list per ranked item, laid out back to back.
#include "kept_index.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace itemsort {

template <class T>
KeptIndex::Zeroed<T> KeptIndex::ZeroedArray(std::size_t n) {
  // calloc's pages cost nothing until written: most lists stay partly empty
  // when many sets are dropped.
  void* p = std::calloc(n == 0 ? 1 : n, sizeof(T));
  if (!p) throw std::bad_alloc();
  return Zeroed<T>(static_cast<T*>(p));
}

KeptIndex::KeptIndex(const ItemRanks& ranks, std::size_t most_sets, SignatureBits bits)
    : bits_(bits), start_(ranks.size() + 1), filled_(ranks.size(), 0) {
  std::uint64_t total = 0;
  for (Rank r = 0; r < ranks.size(); ++r) {
    start_[r] = total;
    total += ranks.Holders(r);
  }
  start_[ranks.size()] = total;
  ids_ = ZeroedArray<SetId>(total);
  signature_ = ZeroedArray<std::uint64_t>(most_sets);
  position_ = ZeroedArray<std::uint32_t>(most_sets);
}

void KeptIndex::Add(std::uint32_t position, std::span<const Rank> ranks) {
  std::uint64_t sig = 0;
  for (Rank r : ranks) {
    assert(start_[r] + filled_[r] < start_[r + 1]);
    ids_[start_[r] + filled_[r]++] = count_;
    sig |= bits_(r);
  }
  signature_[count_] = sig;
  position_[count_] = position;
  ++count_;
}

std::span<const SetId> KeptIndex::Holders(Rank r, SetId bound) const noexcept {
  const SetId* first = ids_.get() + start_[r];
  const SetId* last = first + filled_[r];
  // Ids are added in ascending order; most lookups want them all.
  if (last != first && last[-1] >= bound) last = std::lower_bound(first, last, bound);
  return {first, static_cast<std::size_t>(last - first)};
}

}  // namespace itemsort
