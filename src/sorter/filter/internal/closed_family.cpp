// The trie walk over a family closed under subsets: subsets less one item, found exactly.
//
// Classes are taken from the smallest sets up. For the class U of sets of
// k + 1 items and the class L below it, each set T of U is matched with its
// prefix P in L by one merge: both classes stand in descending lexicographic
// order, and so do the prefixes of U's sets. The children of a set of L (the
// sets of U whose prefix it is) then stand together, in descending order of
// their last item. T less item i < k is P less item i, found one class
// further down when P was taken, with T's last item added: that set's child
// by T's last item, found among its children.
#include "filter/internal/closed_family.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <memory>
#include <utility>
#include <vector>

#include "core/threads.h"

namespace itemsort {
namespace {

// Flags: kept, to look up, and to look up but held by a set of one item
// more (until the walk ends: it has to restore them when it fails).
constexpr std::uint8_t kKept = 1, kLookUp = 2, kHeldHere = 4;
constexpr std::uint32_t kNone = ~std::uint32_t{0};
// Children passed one by one before a binary search takes over.
constexpr std::uint32_t kLinearSteps = 4;
// Prefixes ahead whose subsets' children are asked for.
constexpr std::uint32_t kPrefetchSets = 4;

// Room for `count` values, left unset and kept for the next class.
template <class T>
struct Room {
  std::unique_ptr<T[]> data;
  std::size_t capacity = 0;

  T* Take(std::size_t count) {
    if (count > capacity) {
      data = std::make_unique_for_overwrite<T[]>(count);
      capacity = count;
    }
    return data.get();
  }
};

// One size class, its sets by index from its first position.
struct Level {
  std::uint32_t begin = 0, end = 0;  // positions in the table
  std::size_t items = 0;             // per set
  Item* last = nullptr;              // each set's last item
  // Per set, `items` indexes into the class below: the set less each of its
  // items in turn (the last of them its prefix).
  std::uint32_t* less = nullptr;
  // Per set and one more: the first index of its children in the class above.
  std::uint32_t* child_begin = nullptr;

  std::uint32_t size() const noexcept { return end - begin; }
};

// Below zero, zero or above as `a` stands before, with or after `b` in
// ascending lexicographic order; both of `n` items.
int Compare(const Item* a, const Item* b, std::size_t n) noexcept {
  for (std::size_t j = 0; j < n; ++j) {
    if (a[j] != b[j]) return a[j] < b[j] ? -1 : 1;
  }
  return 0;
}

// The first index of [from, to) whose item is not above x, or `to`, among
// items that descend: a few steps one by one, as the next child is often
// the one, then a binary search without branches, whose outcome no
// predictor knows.
std::uint32_t FirstNotAbove(const Item* items, std::uint32_t from, std::uint32_t to,
                            Item x) noexcept {
  for (const std::uint32_t stop = std::min(to, from + kLinearSteps); from < stop; ++from) {
    if (items[from] <= x) return from;
  }
  if (from == to) return to;
  const Item* base = items + from;
  for (std::uint32_t n = to - from; n > 1;) {
    const std::uint32_t half = n / 2;
    base = base[half] > x ? base + half : base;
    n -= half;
  }
  return static_cast<std::uint32_t>(base - items) + (*base > x);
}

class ClosedFamilyWalk {
 public:
  ClosedFamilyWalk(const SetCopy& copy, std::span<std::uint8_t> keep, unsigned threads,
                   std::size_t grain)
      : copy_(copy), keep_(keep), threads_(threads), grain_(grain) {}

  // The class of sets of one item, whose prefixes are all the empty set.
  void Start(Level& level) const;
  // Takes `upper`, the class of one item more than `lower`, with `below`
  // (unused when `lower` holds sets of one item) the class under `lower`;
  // false when some set of `upper` lacks its prefix or a subset less one
  // item. Fills upper.less and upper.last, and lower.child_begin.
  bool Take(Level& upper, Level& lower, const Level& below) const;
  // The flags of the lookups from `begin` on made final, or on `failed`
  // restored.
  void Finish(std::size_t begin, bool failed) const;

 private:
  // A set costs a few steps per item: a table large enough to split at all
  // is split finer than the filter's grain.
  std::size_t Slices(std::size_t units) const {
    return SlicesFor(threads_, units,
                     copy_.size() > grain_ ? std::max<std::size_t>(1, grain_ / 8) : grain_);
  }
  // The first set of `lower` not after `prefix` (of lower.items items).
  std::uint32_t FirstNotAfter(const Level& lower, const Item* prefix) const;
  // Takes the sets upper[begin, end): finds each one's prefix in `lower` by a
  // merge, and its other subsets less one item; marks them all, and fills
  // lower.child_begin for the prefixes from the set before `begin` on.
  bool TakeSlice(Level& upper, Level& lower, const Level& below, std::uint32_t begin,
                 std::uint32_t end) const;
  // The subsets less item i < k of the set of `upper` whose indexes are at
  // `less`, its prefix at less[k] and x its last item; from[i] the first
  // child of the prefix's subset less item i still to search.
  bool FindSubsets(std::uint32_t* less, Item x, const Level& lower, const Level& below,
                   std::span<std::uint32_t> from) const;
  // Asks for what the prefixes a few sets after lower[q] will read, in two
  // steps: where the children of their subsets begin, and, for the next
  // one, found so already, those children and their flags.
  void PrefetchAhead(const Level& lower, const Level& below, std::uint32_t q) const noexcept {
    const std::size_t k = lower.items;
    if (q + kPrefetchSets < lower.size()) {
      const std::uint32_t* const far = lower.less + std::size_t{q + kPrefetchSets} * k;
      for (std::size_t i = 0; i < k; ++i) __builtin_prefetch(below.child_begin + far[i]);
    }
    if (q + 1 < lower.size()) {
      const std::uint32_t* const near = lower.less + std::size_t{q + 1} * k;
      for (std::size_t i = 0; i < k; ++i) {
        const std::uint32_t child = below.child_begin[near[i]];
        __builtin_prefetch(lower.last + child);
        __builtin_prefetch(keep_.data() + lower.begin + child);
      }
    }
  }
  // Through atomic references, as several sets mark one. A set is marked by
  // many: it is written only if not marked yet, so that the threads share
  // its line of flags rather than take it from each other.
  void Mark(const Level& level, std::uint32_t index) const noexcept {
    std::atomic_ref<std::uint8_t> flag(keep_[level.begin + index]);
    if (flag.load(std::memory_order_relaxed) != kHeldHere) {
      flag.store(kHeldHere, std::memory_order_relaxed);
    }
  }

  const SetCopy& copy_;
  const std::span<std::uint8_t> keep_;
  const unsigned threads_;
  const std::size_t grain_;
};

void ClosedFamilyWalk::Start(Level& level) const {
  for (std::uint32_t s = 0; s < level.size(); ++s) {
    level.less[s] = 0;
    level.last[s] = copy_[level.begin + s][0];
  }
}

std::uint32_t ClosedFamilyWalk::FirstNotAfter(const Level& lower, const Item* prefix) const {
  std::uint32_t q = 0;
  for (std::uint32_t high = lower.size(); q < high;) {
    const std::uint32_t mid = q + (high - q) / 2;
    if (Compare(copy_[lower.begin + mid].data(), prefix, lower.items) > 0) {
      q = mid + 1;
    } else {
      high = mid;
    }
  }
  return q;
}

bool ClosedFamilyWalk::FindSubsets(std::uint32_t* less, Item x, const Level& lower,
                                   const Level& below, std::span<std::uint32_t> from) const {
  const std::size_t k = lower.items;
  const Item* const last = lower.last;
  const std::uint32_t* const prefix_less = lower.less + std::size_t{less[k]} * k;
  for (std::size_t i = 0; i < k; ++i) {
    // Among the children of the prefix less item i; of the empty set, all of `lower`.
    const std::uint32_t to = k == 1 ? lower.size() : below.child_begin[prefix_less[i] + 1];
    const std::uint32_t at = FirstNotAbove(last, from[i], to, x);
    if (at == to || last[at] != x) return false;
    less[i] = at;
    from[i] = at + 1;
    Mark(lower, at);
  }
  return true;
}

bool ClosedFamilyWalk::TakeSlice(Level& upper, Level& lower, const Level& below,
                                 std::uint32_t begin, std::uint32_t end) const {
  const std::size_t k = lower.items;
  // The prefix of the set before the slice, whose children end where the
  // slice's sets' children begin: the slices fill lower.child_begin between them.
  std::uint32_t before = kNone;
  if (begin > 0) {
    const Item* const prefix = copy_[upper.begin + begin - 1].data();
    before = FirstNotAfter(lower, prefix);
    if (before == lower.size() || Compare(copy_[lower.begin + before].data(), prefix, k) != 0) {
      return false;
    }
  }
  // The first set of `lower` not after the first prefix, then a merge.
  std::uint32_t q = FirstNotAfter(lower, copy_[upper.begin + begin].data());
  // Sets of one prefix stand together, their last items descending: each
  // search for a subset less one item goes on from where the one for the
  // set before ended.
  std::vector<std::uint32_t> from(k);
  for (std::uint32_t t = begin; t < end; ++t) {
    const Item* const set = copy_[upper.begin + t].data();
    int order = 1;
    while (q < lower.size() && (order = Compare(copy_[lower.begin + q].data(), set, k)) > 0) ++q;
    if (q == lower.size() || order != 0) return false;
    std::uint32_t* const less = upper.less + std::size_t{t} * (k + 1);
    less[k] = q;
    upper.last[t] = set[k];
    if (q != before || t == begin) {
      for (std::uint32_t c = before + 1; c <= q; ++c) lower.child_begin[c] = t;  // kNone + 1 is 0
      before = q;
      Mark(lower, q);
      const std::uint32_t* const prefix_less = lower.less + std::size_t{q} * k;
      for (std::size_t i = 0; i < k; ++i) from[i] = k == 1 ? 0 : below.child_begin[prefix_less[i]];
      if (k > 1) PrefetchAhead(lower, below, q);
    }
    if (!FindSubsets(less, set[k], lower, below, from)) return false;
  }
  if (end == upper.size()) {
    for (std::uint32_t c = before + 1; c <= lower.size(); ++c) lower.child_begin[c] = end;
  }
  return true;
}

bool ClosedFamilyWalk::Take(Level& upper, Level& lower, const Level& below) const {
  assert(upper.items == lower.items + 1 && "classes one item apart");
  std::atomic<bool> failed{false};
  const std::size_t n = upper.size();
  ForEachSlice(threads_, n, Slices(n), [&](std::size_t, std::size_t b, std::size_t e) {
    if (failed.load(std::memory_order_relaxed)) return;
    if (!TakeSlice(upper, lower, below, static_cast<std::uint32_t>(b),
                   static_cast<std::uint32_t>(e))) {
      failed.store(true, std::memory_order_relaxed);
    }
  });
  return !failed;
}

void ClosedFamilyWalk::Finish(std::size_t begin, bool failed) const {
  const std::size_t n = keep_.size() - begin;
  ForEachSlice(threads_, n, Slices(n), [&](std::size_t, std::size_t b, std::size_t e) {
    for (std::uint8_t& flag : keep_.subspan(begin + b, e - b)) {
      if (flag == kHeldHere) {
        flag = failed ? kLookUp : 0;
      } else if (flag == kLookUp && !failed) {
        flag = kKept;
      }
    }
  });
}

// Whether the flags and sizes fit the walk: see SettleClosedFamily. Sets
// `classes` to the number of classes of non-empty sets.
bool Qualifies(const SetCopy& copy, std::span<const std::uint32_t> class_begin,
               std::span<const std::uint8_t> keep, std::size_t& classes) {
  const auto end_of = [&](std::size_t c) {
    return c + 1 < class_begin.size() ? class_begin[c + 1]
                                      : static_cast<std::uint32_t>(copy.size());
  };
  const auto flags = [&](std::size_t c, std::uint8_t flag) {
    return std::all_of(keep.begin() + class_begin[c], keep.begin() + end_of(c),
                       [flag](std::uint8_t f) { return f == flag; });
  };
  classes = class_begin.size();
  if (classes > 0 && copy[class_begin[classes - 1]].empty()) {
    --classes;
    if (classes == 0 || !flags(classes, 0)) return false;
  }
  // Sizes one apart from copy[0].size() down to 1 follow from the count.
  if (classes < 2 || copy[class_begin[classes - 1]].size() != 1 || copy[0].size() != classes) {
    return false;
  }
  if (!flags(0, kKept)) return false;
  for (std::size_t c = 1; c < classes; ++c) {
    if (!flags(c, kLookUp)) return false;
  }
  return true;
}

}  // namespace

bool SettleClosedFamily(const SetCopy& copy, std::span<const std::uint32_t> class_begin,
                        std::span<std::uint8_t> keep, unsigned threads, std::size_t grain) {
  assert(keep.size() == copy.size() && "one flag per set");
  std::size_t classes = 0;
  if (!Qualifies(copy, class_begin, keep, classes)) return false;
  std::size_t most_sets = 0, most_items = 0;
  const auto level_of = [&](std::size_t c) {
    Level level;
    level.begin = class_begin[c];
    level.end =
        c + 1 < class_begin.size() ? class_begin[c + 1] : static_cast<std::uint32_t>(copy.size());
    level.items = classes - c;
    return level;
  };
  for (std::size_t c = 0; c < classes; ++c) {
    const Level level = level_of(c);
    most_sets = std::max<std::size_t>(most_sets, level.size());
    most_items = std::max(most_items, level.size() * level.items);
  }
  // Three classes at once at most: the one taken, the one below and the one under it.
  Room<Item> last[2];
  Room<std::uint32_t> less[2], child_begin[3];
  const auto room = [&](Level& level, std::size_t c) {
    level.last = last[c % 2].Take(most_sets);
    level.less = less[c % 2].Take(most_items);
    level.child_begin = child_begin[c % 3].Take(most_sets + 1);
  };
  const ClosedFamilyWalk walk(copy, keep, std::max(threads, 1u), grain);
  Level below, lower = level_of(classes - 1);
  room(lower, classes - 1);
  walk.Start(lower);
  bool failed = false;
  for (std::size_t c = classes - 1; c-- > 0 && !failed;) {
    Level upper = level_of(c);
    room(upper, c);
    failed = !walk.Take(upper, lower, below);
    below = std::exchange(lower, upper);
  }
  walk.Finish(class_begin[1], failed);
  return !failed;
}

}  // namespace itemsort
