// The one-less pass: each class's lookups hashed, probed with the next class's sets less an item.
//
// A set's hash is the sum of its items' random 64-bit keys, so the hashes of
// a set T with each one of its items taken out cost one subtraction each:
// all k + 1 of them together cost a pass over T. A hash only screens: on a
// hit the items are compared. Most sets are both a lookup and a holder:
// each set's sum is made once, for whichever comes first.
//
// T without any item but its first keeps T's first item, and the sets of a
// class with one first item stand together: those probes go to a small table
// of that block of lookups alone, which stays in cache, or, for a few
// lookups, compare their items with T's. Only T without its first item goes
// to the table of all the class's lookups.
#include "filter/internal/one_less.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "core/threads.h"

namespace itemsort {
namespace {

constexpr std::uint8_t kFirstLookUpFlag = 2;
// A lookup the pass has dropped, until it ends: it stays in the tables, so
// that a probe that finds it still shows the family's closure.
constexpr std::uint8_t kDroppedHere = 0xFF;
// A class pair is first tried on about this share of its lookups (1 / n) when
// it has kSampleFrom lookups or more (fewer for small grains), and finished
// only if the sample drops a lookup for every kItemsPerDrop items of the
// holders it probed with at most: a probe costs about an item, and a lookup
// saved far more, but sparse baskets drop few lookups that are cheap anyway.
constexpr std::size_t kSampleShare = 8, kSampleFrom = 4096, kItemsPerDrop = 128;
// More sets of one item more than this many per lookup: the pass would read
// many items for the few lookups it could settle.
constexpr std::size_t kMostHoldersPerLookup = 64;
// Holders whose probes are hashed together before any is looked at.
constexpr std::uint32_t kProbeBlock = 16;
// Sets ahead whose slots in a table of the whole class are asked for: a
// block of one first item may hold a single set, too few to overlap misses.
constexpr std::uint32_t kAhead = 16;
// Lookups of one first item compared with each probe, without a table, at most.
constexpr std::size_t kFewInBlock = 4;

std::uint64_t ItemKey(Item x, std::uint64_t seed) noexcept {
  std::uint64_t z =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) + seed) * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t KeySum(ItemSpan set, std::uint64_t seed) noexcept {
  std::uint64_t sum = 0;
  for (Item x : set) sum += ItemKey(x, seed);
  return sum;
}

// True when `s` is `t` with its item at `i` taken out.
bool IsOneLess(ItemSpan s, ItemSpan t, std::size_t i) noexcept {
  if (s.size() + 1 != t.size()) return false;
  // A plain loop: the sets are short, and a call to compare memory costs more.
  for (std::size_t j = 0; j < s.size(); ++j) {
    if (s[j] != t[j + (j >= i)]) return false;
  }
  return true;
}

// The position of `s` within `t` one item larger where they first differ,
// when `s` is `t` less that item; t.size() otherwise. Both start with one item.
std::size_t OneLessAt(ItemSpan s, ItemSpan t) noexcept {
  std::size_t j = 1;
  while (j < s.size() && s[j] == t[j]) ++j;
  for (std::size_t r = j; r < s.size(); ++r) {
    if (s[r] != t[r + 1]) return t.size();
  }
  return j;
}

// Positions of sets by hash, open addressed: each slot holds the hash's top
// 31 bits, a retired bit and the position + 1 (0: free). A slot whose set is
// dropped is retired, so that later hits on it need no look at the set. The
// slots are read and retired through atomic references, as threads probe
// one table at once.
class HashedPositions {
 public:
  HashedPositions() = default;
  explicit HashedPositions(std::size_t count) { Reset(count); }

  // Empties the table and makes room for `count` positions, at most half
  // the slots, so that a miss ends soon.
  void Reset(std::size_t count) {
    slots_.assign(std::bit_ceil(2 * count + 1), 0);
    mask_ = slots_.size() - 1;
  }

  // Enters `p`; any number of threads may enter at once.
  void InsertShared(std::uint64_t hash, std::uint32_t p) noexcept {
    const std::uint64_t entry = Entry(hash, p);
    for (std::size_t s = hash & mask_;; s = (s + 1) & mask_) {
      std::uint64_t free = 0;
      if (std::atomic_ref<std::uint64_t>(slots_[s]).compare_exchange_strong(
              free, entry, std::memory_order_relaxed)) {
        return;
      }
    }
  }
  // Enters `p` into a table that only this thread uses.
  void Insert(std::uint64_t hash, std::uint32_t p) noexcept {
    std::size_t s = hash & mask_;
    while (slots_[s] != 0) s = (s + 1) & mask_;
    slots_[s] = Entry(hash, p);
  }

  void Prefetch(std::uint64_t hash) const noexcept { __builtin_prefetch(&slots_[hash & mask_]); }

  // Finds the first position entered with a hash of these top bits, and
  // retires its slot if match(p, retired) returns true; false when there is
  // none. Only one set can match a probe; a rare other set of the same top
  // bits hides it, and the set is left to the lookups.
  // REQUIRES: no Insert runs meanwhile.
  template <class Match>
  bool Find(std::uint64_t hash, Match&& match) {
    for (std::size_t s = hash & mask_;; s = (s + 1) & mask_) {
      std::atomic_ref<std::uint64_t> slot(slots_[s]);
      const std::uint64_t entry = slot.load(std::memory_order_relaxed);
      if (entry == 0) return false;
      if ((entry ^ hash) >> kTagShift != 0) continue;
      if (match(static_cast<std::uint32_t>(entry) - 1, (entry & kRetired) != 0)) {
        slot.store(entry | kRetired, std::memory_order_relaxed);
      }
      return true;
    }
  }

 private:
  static constexpr unsigned kTagShift = 33;
  static constexpr std::uint64_t kRetired = std::uint64_t{1} << 32;
  static std::uint64_t Entry(std::uint64_t hash, std::uint32_t p) noexcept {
    return (hash >> kTagShift << kTagShift) | (std::uint64_t{p} + 1);
  }

  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
};

// Positions [begin, end) of the table; for holders, with the class
// [lookups, lookups_end) of sets one item smaller.
struct Part {
  std::uint32_t begin, end;
  std::uint32_t lookups = 0, lookups_end = 0;
};

// Holders [first, lookups) one item larger than the lookups [lookups, end),
// and the sample taken of them: holders [first, first_rest) against lookups
// [lookups, lookups_rest).
struct ClassPair {
  std::uint32_t first, lookups, end;
  std::uint32_t first_rest = first, lookups_rest = lookups;
  std::size_t count = 0;    // lookups before the sample
  bool go_on = false;       // the rest of the pair is worth a pass
  bool small = false;       // too few lookups for a sample of its own
  std::size_t dropped = 0;  // by the pair's sample, or by the whole pair when small
};

class OneLessPass {
 public:
  OneLessPass(const SetCopy& copy, std::span<std::uint8_t> keep, const OneLessOptions& options)
      : copy_(copy),
        keep_(keep),
        options_(options),
        // Zeroed pages that no one reads cost nothing: a pass that samples a
        // few sets and stops touches few of them.
        sums_(static_cast<std::uint64_t*>(std::calloc(copy.size() + 1, sizeof(std::uint64_t)))) {
    if (!sums_) throw std::bad_alloc();
  }

  // Whether the family is closed under subsets, as far as the pairs showed.
  bool Closed() const noexcept { return LooksClosed(); }
  // Tries each pair on a sample, and on them all if it is small; returns the drops.
  std::size_t Sample(std::span<ClassPair> pairs) const;
  // The rest of the pairs to go on with, in batches of a bounded table.
  std::size_t Finish(std::span<const ClassPair> pairs) const;
  // The flags of the dropped sets set to 0.
  void ClearDropped(std::span<const ClassPair> pairs) const;

 private:
  // Runs fn(part, begin, end) over slices of the positions of `parts`, in parallel.
  template <class Fn>
  void ForEachPart(std::span<const Part> parts, Fn&& fn) const;
  // Sets per slice of a part: a set costs a probe per item, so a table
  // large enough to split at all is split finer than the filter's grain.
  std::size_t PartGrain() const noexcept {
    return copy_.size() > options_.grain ? std::max<std::size_t>(1, options_.grain / 8)
                                         : options_.grain;
  }
  // A set to look up when the pass began. Flags are read through atomic
  // references, as other threads may be dropping sets of the same class.
  bool IsLookup(std::uint32_t p) const noexcept {
    return std::atomic_ref<std::uint8_t>(keep_[p]).load(std::memory_order_relaxed) >=
           kFirstLookUpFlag;
  }
  std::size_t CountLookups(std::uint32_t begin, std::uint32_t end) const noexcept {
    std::size_t count = 0;
    for (std::uint32_t p = begin; p < end; ++p) count += IsLookup(p);
    return count;
  }
  // The first position of [begin, end) whose first item passes `below`,
  // which no item passes that a passing one is below: a class's first
  // items descend.
  template <class Below>
  std::uint32_t FirstWhere(std::uint32_t begin, std::uint32_t end, Below&& below) const noexcept;
  std::uint32_t FirstBelow(std::uint32_t begin, std::uint32_t end, Item v) const noexcept {
    return FirstWhere(begin, end, [v](Item x) { return x < v; });
  }
  // The same, searched from `begin` in steps that double: the next block of
  // a class is usually near the last, and far reads miss the cache.
  template <class Below>
  std::uint32_t NextWhere(std::uint32_t begin, std::uint32_t end, Below&& below) const noexcept;
  // Probes with the holders [begin, end), all of first item copy_[begin][0];
  // `at` is a position of the lookups at or before their block, moved past it.
  // Slots are asked for up to `ahead_end`.
  std::size_t ProbeBlock(HashedPositions& whole, HashedPositions& block, const Part& part,
                         std::uint32_t begin, std::uint32_t end, std::uint32_t ahead_end,
                         std::uint32_t& at, std::vector<std::uint64_t>& hashes) const;
  // The `count` lookups of the block [begin, end): noted in `few` when they
  // are at most kFewInBlock (true), else entered in `block` by their sums.
  bool GatherBlock(std::uint32_t begin, std::uint32_t end, std::size_t count,
                   HashedPositions& block, std::array<std::uint32_t, kFewInBlock>& few) const;
  // Drops the few lookups at `few` that the holder `t` holds with one item
  // less; true when it held one less each of its items but the first (the
  // one less its first is found in the whole table) and repeats none.
  bool DropFewHeld(std::span<const std::uint32_t> few, ItemSpan t, std::size_t& dropped) const;
  // Asks for the slot of the holder at `h` less its first item.
  void PrefetchLessFirst(const HashedPositions& whole, std::uint32_t h) const noexcept {
    whole.Prefetch(Sum(h) - ItemKey(copy_[h][0], options_.seed));
  }
  // Drops the set at `p`, found in a slot (`retired` or not) by the hash of
  // `t` without its item at `i`, if it is that set; true when its slot is to
  // be retired. While the family looks closed under subsets, every match is
  // checked, and one that fails ends that look.
  bool Match(std::uint32_t p, bool retired, ItemSpan t, std::size_t i, std::size_t& dropped) const;
  // No longer can every set left to look up be taken as maximal.
  void NotClosed() const noexcept {
    if (closed_.load(std::memory_order_relaxed)) closed_.store(false, std::memory_order_relaxed);
  }
  bool LooksClosed() const noexcept { return closed_.load(std::memory_order_relaxed); }
  // The hash of the set at `p`, made on first use (0: not yet; a sum of 0
  // is made again each time). Through atomic references, as a class's sets
  // may be lookups to one thread and holders to another at once.
  std::uint64_t Sum(std::uint32_t p) const noexcept {
    std::atomic_ref<std::uint64_t> sum(sums_[p]);
    std::uint64_t value = sum.load(std::memory_order_relaxed);
    if (value == 0) {
      value = KeySum(copy_[p], options_.seed);
      sum.store(value, std::memory_order_relaxed);
    }
    return value;
  }
  // Drops the lookup at `p`, which the items showed a holder to hold.
  void Drop(std::uint32_t p, std::size_t& dropped) const noexcept {
    std::atomic_ref<std::uint8_t> flag(keep_[p]);
    if (flag.load(std::memory_order_relaxed) != kDroppedHere) {
      dropped += flag.exchange(kDroppedHere, std::memory_order_relaxed) != kDroppedHere;
    }
  }
  std::size_t SamplePair(ClassPair& pair, bool whole) const;
  void Enter(HashedPositions& table, std::span<const Part> lookups) const;
  // Drops the entered lookups that the sets of `holders` hold with one item
  // more; returns how many.
  std::size_t Probe(HashedPositions& whole, std::span<const Part> holders) const;

  const SetCopy& copy_;
  std::span<std::uint8_t> keep_;
  const OneLessOptions options_;
  // So far every set of each pair less any one item was found among the
  // lookups, and no set has a repeated item.
  mutable std::atomic<bool> closed_{true};
  struct Free {
    void operator()(std::uint64_t* p) const noexcept { std::free(p); }
  };
  const std::unique_ptr<std::uint64_t[], Free> sums_;
};

template <class Fn>
void OneLessPass::ForEachPart(std::span<const Part> parts, Fn&& fn) const {
  std::vector<std::size_t> before(parts.size() + 1, 0);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    before[i + 1] = before[i] + (parts[i].end - parts[i].begin);
  }
  const std::size_t total = before.back();
  ForEachSlice(options_.threads, total, SlicesFor(options_.threads, total, PartGrain()),
               [&](std::size_t, std::size_t b, std::size_t e) {
                 std::size_t i = static_cast<std::size_t>(
                     std::upper_bound(before.begin(), before.end(), b) - before.begin() - 1);
                 for (; b < e; ++i) {
                   const std::size_t to = std::min(e, before[i + 1]);
                   if (to > b) {
                     fn(parts[i], static_cast<std::uint32_t>(parts[i].begin + (b - before[i])),
                        static_cast<std::uint32_t>(parts[i].begin + (to - before[i])));
                   }
                   b = to;
                 }
               });
}

template <class Below>
std::uint32_t OneLessPass::FirstWhere(std::uint32_t begin, std::uint32_t end,
                                      Below&& below) const noexcept {
  while (begin < end) {
    const std::uint32_t mid = begin + (end - begin) / 2;
    if (below(copy_[mid][0])) {
      end = mid;
    } else {
      begin = mid + 1;
    }
  }
  return begin;
}

template <class Below>
std::uint32_t OneLessPass::NextWhere(std::uint32_t begin, std::uint32_t end,
                                     Below&& below) const noexcept {
  if (begin == end || below(copy_[begin][0])) return begin;
  // At each step, begin + step / 2 is known not to pass.
  for (std::uint32_t step = 1;; step *= 2) {
    const std::uint32_t probe = begin + step;
    if (probe >= end || below(copy_[probe][0])) {
      return FirstWhere(begin + step / 2 + 1, std::min(probe, end), below);
    }
  }
}

void OneLessPass::Enter(HashedPositions& table, std::span<const Part> lookups) const {
  std::size_t total = 0;
  for (const Part& part : lookups) total += part.end - part.begin;
  // One slice enters without the atomic exchange that threads need.
  const bool alone = SlicesFor(options_.threads, total, PartGrain()) == 1;
  ForEachPart(lookups, [&](const Part&, std::uint32_t b, std::uint32_t e) {
    for (std::uint32_t p = b; p < std::min(e, b + kAhead); ++p) {
      if (IsLookup(p)) table.Prefetch(Sum(p));
    }
    for (std::uint32_t p = b; p < e; ++p) {
      if (p + kAhead < e && IsLookup(p + kAhead)) table.Prefetch(Sum(p + kAhead));
      if (!IsLookup(p)) continue;
      if (alone) {
        table.Insert(Sum(p), p);
      } else {
        table.InsertShared(Sum(p), p);
      }
    }
  });
}

bool OneLessPass::Match(std::uint32_t p, bool retired, ItemSpan t, std::size_t i,
                        std::size_t& dropped) const {
  const bool check = LooksClosed();
  if (retired && !check) return false;
  std::atomic_ref<std::uint8_t> flag(keep_[p]);
  const bool gone = flag.load(std::memory_order_relaxed) == kDroppedHere;  // maybe elsewhere
  if (gone && !check) return true;
  if (!IsOneLess(copy_[p], t, i)) {
    NotClosed();
    return false;
  }
  if (!gone) dropped += flag.exchange(kDroppedHere, std::memory_order_relaxed) != kDroppedHere;
  return !retired;
}

std::size_t OneLessPass::ProbeBlock(HashedPositions& whole, HashedPositions& block,
                                    const Part& part, std::uint32_t begin, std::uint32_t end,
                                    std::uint32_t ahead_end, std::uint32_t& at,
                                    std::vector<std::uint64_t>& hashes) const {
  const Item first = copy_[begin][0];
  const std::uint32_t block_begin =
      NextWhere(at, part.lookups_end, [first](Item x) { return x <= first; });
  const std::uint32_t block_end =
      NextWhere(block_begin, part.lookups_end, [first](Item x) { return x < first; });
  at = block_end;
  const std::size_t count = CountLookups(block_begin, block_end);
  std::array<std::uint32_t, kFewInBlock> few_at;
  const bool direct = GatherBlock(block_begin, block_end, count, block, few_at);
  std::size_t dropped = 0;
  for (std::uint32_t q = begin; q < end; q += kProbeBlock) {
    // The hashes of a few holders less each item (less their first item
    // alone for a few lookups).
    const std::uint32_t last = std::min<std::uint32_t>(end, q + kProbeBlock);
    hashes.resize(direct ? last - q : copy_.ItemsOf(q, last));
    std::uint64_t* out = hashes.data();
    for (std::uint32_t h = q; h < last; ++h) {
      const ItemSpan t = copy_[h];
      const std::uint64_t sum = Sum(h);
      const std::size_t probes = direct ? 1 : t.size();
      for (std::size_t i = 0; i < probes; ++i) out[i] = sum - ItemKey(t[i], options_.seed);
      if (h + kAhead < ahead_end) PrefetchLessFirst(whole, h + kAhead);
      out += probes;
    }
    const std::uint64_t* hash = hashes.data();
    bool found = true;
    for (std::uint32_t h = q; h < last; ++h) {
      const ItemSpan t = copy_[h];
      const auto match = [&](std::size_t i) {
        return [&, i](std::uint32_t p, bool retired) { return Match(p, retired, t, i, dropped); };
      };
      found &= whole.Find(*hash++, match(0));
      if (direct) {
        found &= DropFewHeld({few_at.data(), count}, t, dropped);
        continue;
      }
      for (std::size_t i = 1; i < t.size(); ++i, ++hash) {
        if (t[i] == t[i - 1]) {  // the same set again
          found = false;
          continue;
        }
        found &= block.Find(*hash, match(i));
      }
    }
    if (!found) NotClosed();
  }
  return dropped;
}

bool OneLessPass::GatherBlock(std::uint32_t begin, std::uint32_t end, std::size_t count,
                              HashedPositions& block,
                              std::array<std::uint32_t, kFewInBlock>& few) const {
  // A block of a few lookups is compared with each holder's items
  // directly, for no hash of the holder less each item: probes of a table
  // would mostly miss, each on a branch no predictor knows.
  if (count <= kFewInBlock) {
    std::size_t j = 0;
    for (std::uint32_t p = begin; p < end; ++p) {
      if (IsLookup(p)) few[j++] = p;
    }
    return true;
  }
  block.Reset(count);
  for (std::uint32_t p = begin; p < end; ++p) {
    if (IsLookup(p)) block.Insert(Sum(p), p);
  }
  return false;
}

bool OneLessPass::DropFewHeld(std::span<const std::uint32_t> few, ItemSpan t,
                              std::size_t& dropped) const {
  // Distinct lookups are T less distinct items: T less each of its items
  // but the first was found when all k of them were.
  std::size_t hits = 0;
  for (const std::uint32_t p : few) {
    if (OneLessAt(copy_[p], t) < t.size()) {
      ++hits;
      Drop(p, dropped);
    }
  }
  bool repeats = false;
  for (std::size_t i = 1; i < t.size(); ++i) repeats |= t[i] == t[i - 1];
  return hits + 1 == t.size() && !repeats;
}

std::size_t OneLessPass::Probe(HashedPositions& whole, std::span<const Part> holders) const {
  std::atomic<std::size_t> dropped{0};
  ForEachPart(holders, [&](const Part& part, std::uint32_t b, std::uint32_t e) {
    HashedPositions block;
    std::vector<std::uint64_t> hashes;
    std::size_t here = 0;
    // The holders' blocks, like the lookups', stand in descending order of
    // their first items: both are passed forwards.
    std::uint32_t at = part.lookups;
    for (std::uint32_t h = b; h < std::min(e, b + kAhead); ++h) PrefetchLessFirst(whole, h);
    for (std::uint32_t q = b; q < e;) {
      const Item first = copy_[q][0];
      std::uint32_t next = q + 1;
      while (next < e && copy_[next][0] == first) ++next;
      here += ProbeBlock(whole, block, part, q, next, e, at, hashes);
      q = next;
    }
    dropped.fetch_add(here, std::memory_order_relaxed);
  });
  return dropped;
}

std::size_t OneLessPass::SamplePair(ClassPair& pair, bool whole) const {
  pair.count = CountLookups(pair.lookups, pair.end);
  if (pair.count == 0 || pair.lookups - pair.first > kMostHoldersPerLookup * pair.count) {
    NotClosed();
    return 0;
  }
  pair.go_on = true;
  pair.small = pair.count < std::min(kSampleFrom, 64 * options_.grain);
  if (pair.small && !whole) return 0;  // all in one go, if the small pairs' sample says so
  // The sample: the lookups whose first item is at least v, and the holders
  // whose first item is: a set's first item is at least its holder's, so
  // these holders hold no lookup outside the sample, and its drops stand. A
  // small pair sampled is sampled whole.
  const Item v = pair.small ? std::numeric_limits<Item>::min()
                            : copy_[pair.lookups + (pair.end - pair.lookups) / kSampleShare][0];
  pair.lookups_rest = FirstBelow(pair.lookups, pair.end, v);
  pair.first_rest = FirstBelow(pair.first, pair.lookups, v);
  const Part sampled{pair.lookups, pair.lookups_rest};
  const Part holders{pair.first, pair.first_rest, pair.lookups, pair.end};
  HashedPositions table(CountLookups(sampled.begin, sampled.end));
  Enter(table, {&sampled, 1});
  const std::size_t dropped = Probe(table, {&holders, 1});
  pair.dropped = dropped;
  pair.go_on = !pair.small && dropped * kItemsPerDrop >= copy_.ItemsOf(holders.begin, holders.end);
  if (!pair.go_on && !pair.small) NotClosed();
  return dropped;
}

std::size_t OneLessPass::Sample(std::span<ClassPair> pairs) const {
  std::atomic<std::size_t> dropped{0};
  // A pair to each thread, but none started for a small table.
  const bool split = SlicesFor(options_.threads, copy_.size(), options_.grain) > 1;
  // The small pairs are sampled together: one in kSampleShare of them whole.
  ParallelTasks(split ? options_.threads : 1, pairs.size(), [&](std::size_t k) {
    dropped.fetch_add(SamplePair(pairs[k], k % kSampleShare == 0), std::memory_order_relaxed);
  });
  std::size_t items = 0, small_drops = 0;
  for (std::size_t k = 0; k < pairs.size(); k += kSampleShare) {
    if (pairs[k].small) {
      items += copy_.ItemsOf(pairs[k].first, pairs[k].lookups);
      small_drops += pairs[k].dropped;
    }
  }
  if (small_drops * kItemsPerDrop < items) {
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      if (pairs[k].small && k % kSampleShare != 0) pairs[k].go_on = false;
    }
    NotClosed();
  }
  return dropped;
}

std::size_t OneLessPass::Finish(std::span<const ClassPair> pairs) const {
  // Each batch's table takes at most about 32 bytes per lookup entered.
  const std::size_t most = std::max<std::size_t>(std::size_t{1} << 16, copy_.size() / 4);
  std::size_t dropped = 0;
  std::vector<Part> lookups, holders;
  for (std::size_t i = 0; i < pairs.size();) {
    lookups.clear();
    holders.clear();
    std::size_t count = 0;
    for (; i < pairs.size() && (count < most || lookups.empty()); ++i) {
      if (!pairs[i].go_on) continue;
      lookups.push_back({pairs[i].lookups, pairs[i].end});
      holders.push_back({pairs[i].first_rest, pairs[i].lookups, pairs[i].lookups, pairs[i].end});
      count += pairs[i].count;
    }
    if (count == 0) continue;
    HashedPositions table(count);
    Enter(table, lookups);
    dropped += Probe(table, holders);
  }
  return dropped;
}

void OneLessPass::ClearDropped(std::span<const ClassPair> pairs) const {
  std::vector<Part> lookups;
  for (const ClassPair& pair : pairs) lookups.push_back({pair.lookups, pair.end});
  ForEachPart(lookups, [&](const Part&, std::uint32_t b, std::uint32_t e) {
    for (std::uint32_t p = b; p < e; ++p) {
      if (keep_[p] == kDroppedHere) keep_[p] = 0;
    }
  });
}

}  // namespace

OneLessResult DropOneLessSets(const SetCopy& copy, std::span<const std::uint32_t> class_begin,
                              std::span<std::uint8_t> keep, const OneLessOptions& options) {
  assert(keep.size() == copy.size() && "one flag per set");
  assert((class_begin.empty() || class_begin[0] == 0) && "classes start at the first set");
  std::vector<ClassPair> pairs;
  // Every size from the largest down to 1 present, or the family is not closed.
  bool sizes_closed = !class_begin.empty();
  for (std::size_t c = 0; c < class_begin.size(); ++c) {
    const std::uint32_t end =
        c + 1 < class_begin.size() ? class_begin[c + 1] : static_cast<std::uint32_t>(copy.size());
    const std::size_t size = copy[class_begin[c]].size();
    if (c + 1 == class_begin.size()) {
      sizes_closed &= size <= 1;
    } else if (copy[end].size() + 1 != size) {
      sizes_closed &= copy[end].empty() && size == 1;
    } else if (!copy[end].empty()) {
      const std::uint32_t lookups_end =
          c + 2 < class_begin.size() ? class_begin[c + 2] : static_cast<std::uint32_t>(copy.size());
      pairs.push_back({class_begin[c], end, lookups_end});
    }
  }
  const OneLessPass pass(copy, keep, options);
  std::size_t dropped = pass.Sample(pairs);
  dropped += pass.Finish(pairs);
  pass.ClearDropped(pairs);
  return {dropped, sizes_closed && !pairs.empty() && pass.Closed()};
}

}  // namespace itemsort
