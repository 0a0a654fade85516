// The fast containment filter.
//
// In the tool's order a set is dropped exactly when some earlier set holds all
// of its distinct items (earlier sets are never smaller, and containment is
// transitive, so only kept sets need to be searched). Kept sets get ids 0, 1,
// 2, ... and every item an index of the kept sets that hold it: a list of ids
// for rare items, a bitmap over ids for frequent ones (whichever is smaller).
// A set is looked up through its rarest item; when even that one is frequent,
// the bitmaps of all its items are ANDed a word at a time. A candidate from a
// list meets a 64-bit signature of the set's other rare items first, then the
// bitmaps of its frequent items, and only then are its items read.
//
// Two facts prune most lookups: a set without repeated items can only be held
// by a larger set or by an identical one (which stands right before it), and
// an empty set is held by any set at all.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "contain.h"
#include "item_slots.h"

namespace itemsort {
namespace {

using Slot = ItemSlots::Slot;

constexpr std::ptrdiff_t kPrefetchAhead = 16;

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

// Zeroed memory that costs nothing until touched: most bitmaps and lists stay
// partly empty when most sets are dropped.
template <class T>
std::unique_ptr<T[], FreeDeleter> ZeroedArray(std::size_t n) {
  void* p = std::calloc(n == 0 ? 1 : n, sizeof(T));
  if (!p) throw std::bad_alloc();
  return std::unique_ptr<T[], FreeDeleter>(static_cast<T*>(p));
}

// An item's bit in a signature, by a hash of its slot. Only items with lists
// count: frequent ones are tested exactly by their bitmaps, and leaving them
// out keeps the signatures of large sets from filling up.
std::uint64_t SignatureBit(Slot s) noexcept {
  return std::uint64_t{1} << ((s * 0x9E3779B1u) >> 26);
}

// True when every item of `set` occurs in `container`, both ascending: the
// containment test for a container that is not smaller. Each item is found by
// galloping ahead, as a candidate is often far larger than the set.
bool HoldsAll(ItemSpan container, ItemSpan set) noexcept {
  if (set.front() < container.front() || set.back() > container.back()) return false;
  const Item* p = container.data();
  const Item* const end = p + container.size();
  for (Item x : set) {
    // Everything before p is less than x; find the first item not less.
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

template <class Id>
class Filter {
 public:
  explicit Filter(const ItemTable& ordered) : sets_(ordered) {}

  KeepFlags Run();

 private:
  void BuildIndex();
  void IndexKeptSets();
  void Distinct(ItemSpan set);
  bool HeldByKept(ItemSpan set, Id bound);
  bool HeldViaList(ItemSpan set, Id bound);
  bool InBitmaps(Id id) const noexcept;
  const std::uint64_t* Row(Slot s) const noexcept { return bitmaps_.get() + where_[s] * words_; }
  bool HeldViaBitmaps(Id bound) const;
  void Keep(std::size_t pos);

  const ItemTable& sets_;
  Id kept_ = 0;
  // Kept sets enter the index only when a lookup needs them: inputs whose
  // sets all have one size and no repeats never build it at all.
  std::optional<ItemSlots> slots_;
  Id indexed_ = 0;

  // Per slot: how many sets hold the item, and where its index lives.
  std::vector<std::uint64_t> frequency_;
  std::vector<std::uint64_t> where_;  // list: offset in lists_; bitmap: row in bitmaps_
  std::vector<std::uint8_t> is_bitmap_;
  std::vector<std::uint64_t> list_size_;
  std::unique_ptr<Id[], FreeDeleter> lists_;
  std::unique_ptr<std::uint64_t[], FreeDeleter> bitmaps_;
  std::size_t words_ = 0;  // per bitmap row

  // Per kept set: its position in the table and its signature.
  std::unique_ptr<Id[], FreeDeleter> position_;
  std::unique_ptr<std::uint64_t[], FreeDeleter> signature_;

  // The current set's distinct items, as slots, rarest first, and those of
  // them that have bitmaps.
  std::vector<Slot> query_;
  std::vector<Slot> frequent_;
};

template <class Id>
void Filter<Id>::BuildIndex() {
  const std::size_t n = sets_.size();
  const ItemSlots& slots = slots_.emplace(sets_);
  frequency_.assign(slots.size(), 0);
  for (std::size_t i = 0; i < n; ++i) {
    const ItemSpan set = sets_[i];
    for (std::size_t k = 0; k < set.size(); ++k) {
      if (k == 0 || set[k] != set[k - 1]) ++frequency_[slots(set[k])];
    }
  }
  // A bitmap row costs n bits, a list 8 * sizeof(Id) bits per holder.
  where_.resize(slots.size());
  is_bitmap_.resize(slots.size());
  list_size_.assign(slots.size(), 0);
  std::uint64_t list_total = 0, rows = 0;
  for (std::size_t s = 0; s < slots.size(); ++s) {
    is_bitmap_[s] = frequency_[s] * 8 * sizeof(Id) >= n;
    where_[s] = is_bitmap_[s] ? rows++ : list_total;
    if (!is_bitmap_[s]) list_total += frequency_[s];
  }
  words_ = (n + 63) / 64;
  lists_ = ZeroedArray<Id>(list_total);
  bitmaps_ = ZeroedArray<std::uint64_t>(rows * words_);
}

template <class Id>
void Filter<Id>::Distinct(ItemSpan set) {
  query_.clear();
  for (std::size_t k = 0; k < set.size(); ++k) {
    if (k == 0 || set[k] != set[k - 1]) query_.push_back((*slots_)(set[k]));
  }
}

template <class Id>
void Filter<Id>::IndexKeptSets() {
  if (!slots_) BuildIndex();
  for (; indexed_ < kept_; ++indexed_) {
    const Id id = indexed_;
    Distinct(sets_[position_[id]]);
    std::uint64_t sig = 0;
    for (Slot s : query_) {
      if (!is_bitmap_[s]) sig |= SignatureBit(s);
    }
    signature_[id] = sig;
    for (Slot s : query_) {
      if (is_bitmap_[s]) {
        bitmaps_[where_[s] * words_ + id / 64] |= std::uint64_t{1} << (id % 64);
      } else {
        lists_[where_[s] + list_size_[s]++] = id;
      }
    }
  }
}

template <class Id>
void Filter<Id>::Keep(std::size_t pos) {
  position_[kept_++] = static_cast<Id>(pos);
}

template <class Id>
bool Filter<Id>::InBitmaps(Id id) const noexcept {
  for (Slot s : frequent_) {
    if (!(Row(s)[id / 64] >> (id % 64) & 1)) return false;
  }
  return true;
}

// The rarest item has a list: its kept sets below the bound are the candidates.
template <class Id>
bool Filter<Id>::HeldViaList(ItemSpan set, Id bound) {
  const Slot lead = query_[0];
  std::uint64_t sig = 0;
  frequent_.clear();
  for (std::size_t q = 1; q < query_.size(); ++q) {
    if (is_bitmap_[query_[q]]) {
      frequent_.push_back(query_[q]);
    } else {
      sig |= SignatureBit(query_[q]);
    }
  }
  const Id* ids = lists_.get() + where_[lead];
  const Id* const stop = std::lower_bound(ids, ids + list_size_[lead], bound);
  for (; ids != stop; ++ids) {
    // The signatures of a list's sets lie scattered: ask for them early.
    if (stop - ids > kPrefetchAhead) __builtin_prefetch(&signature_[ids[kPrefetchAhead]]);
    if (sig & ~signature_[*ids]) continue;
    if (!InBitmaps(*ids)) continue;
    if (HoldsAll(sets_[position_[*ids]], set)) return true;
  }
  return false;
}

template <class Id>
bool Filter<Id>::HeldViaBitmaps(Id bound) const {
  const std::size_t full = bound / 64;
  const std::uint64_t* first = Row(query_[0]);
  auto rest_hold = [&](std::size_t w, std::uint64_t acc) {
    for (std::size_t q = 1; q < query_.size() && acc; ++q) acc &= Row(query_[q])[w];
    return acc != 0;
  };
  for (std::size_t w = 0; w < full; ++w) {
    if (first[w] && rest_hold(w, first[w])) return true;
  }
  if (bound % 64 == 0) return false;
  const std::uint64_t tail = first[full] & ((std::uint64_t{1} << (bound % 64)) - 1);
  return tail && rest_hold(full, tail);
}

template <class Id>
bool Filter<Id>::HeldByKept(ItemSpan set, Id bound) {
  // Only the rarest few items need their places: the rarest leads, and an
  // AND of rows rarely gets past its first few before the word is zero.
  const auto rarer = [this](Slot a, Slot b) { return frequency_[a] < frequency_[b]; };
  const std::size_t head = std::min<std::size_t>(query_.size(), 4);
  std::partial_sort(query_.begin(), query_.begin() + static_cast<std::ptrdiff_t>(head),
                    query_.end(), rarer);
  if (!is_bitmap_[query_[0]]) return HeldViaList(set, bound);
  return HeldViaBitmaps(bound);
}

template <class Id>
KeepFlags Filter<Id>::Run() {
  const std::size_t n = sets_.size();
  KeepFlags keep(n, 0);
  if (n == 0) return keep;
  position_ = ZeroedArray<Id>(n);
  signature_ = ZeroedArray<std::uint64_t>(n);
  Id larger = 0;  // kept sets larger than the current one
  for (std::size_t i = 0; i < n; ++i) {
    const ItemSpan set = sets_[i];
    if (i > 0 && set.size() != sets_[i - 1].size()) larger = kept_;
    if (set.empty()) {
      keep[i] = i == 0;  // held by whatever precedes it
      continue;
    }
    if (i > 0 && std::equal(set.begin(), set.end(), sets_[i - 1].begin(), sets_[i - 1].end())) {
      continue;  // held by its twin or by what holds the twin
    }
    // Without repeats only a larger set can hold it; with repeats a kept set
    // of its own size may too (5 5 6 is held by 5 6 7).
    const bool repeats = std::adjacent_find(set.begin(), set.end()) != set.end();
    const Id bound = repeats ? kept_ : larger;
    if (bound != 0) {
      IndexKeptSets();
      Distinct(set);
      if (HeldByKept(set, bound)) continue;
    }
    keep[i] = 1;
    Keep(i);
  }
  return keep;
}

}  // namespace

KeepFlags IndexedContainmentFilter(const ItemTable& ordered, unsigned /*threads*/) {
  if (ordered.size() < std::numeric_limits<std::uint32_t>::max()) {
    return Filter<std::uint32_t>(ordered).Run();
  }
  return Filter<std::uint64_t>(ordered).Run();
}

}  // namespace itemsort
