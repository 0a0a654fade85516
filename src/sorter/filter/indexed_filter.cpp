// The fast containment filter: every set looked up at once, grouped by its rarest item.
//
// In the tool's order a set is dropped exactly when some earlier set holds all
// of its distinct items: earlier sets are never smaller, and containment is
// transitive, so a dropped container's own container would do as well. Hence
// whether a set is dropped depends on the sets before it, not on which of
// them are kept, and all lookups are independent of each other. Two facts
// bound them: a set without repeated items can only be held by a larger set
// or by an identical one (which stands right before it), so it is looked up
// among the sets of greater size; a set with repeats (5 5 6, held by 5 6 6)
// among all sets before it. An empty set is held by whatever precedes it.
//
// Each lookup is filed under its rarest item (the one fewest sets hold). The
// holders of an item (the sets holding it) are then passed once for all
// lookups filed under it, in parallel over the items.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <random>

#include "core/threads.h"
#include "filter/containment_filter.h"
#include "filter/internal/closed_family.h"
#include "filter/internal/distinct_items.h"
#include "filter/internal/holder_lists.h"
#include "filter/internal/item_ranks.h"
#include "filter/internal/lookup.h"
#include "filter/internal/one_less.h"
#include "filter/internal/pair_screen.h"
#include "filter/internal/ranked_sets.h"
#include "filter/internal/set_copy.h"
#include "filter/internal/subset_marks.h"
#include "filter/internal/superset_table.h"
#include "filter/internal/table_bit_sets.h"

namespace itemsort {
namespace {

// Sets per parallel slice at least. At 16k, inputs of 50k to 100k sets (most
// real files) ran every pass on 4 to 6 slices whatever the threads; at 4k
// -c took 0.84x to 0.96x the time on 15 threads, and one thread the same.
// Below kSlicedFrom sets every pass is one slice: starting threads took up
// to a tenth of the time of a file of 10k sets.
constexpr std::size_t kGrain = std::size_t{1} << 12, kSlicedFrom = std::size_t{1} << 14;
// Flags of sets still to be looked up: among larger sets, or among all before.
constexpr std::uint8_t kLookUp = 2, kLookUpRepeats = 3;
// Per set of the grain: estimated steps in each parallel slice of the
// lookups at least, and holder-list entries built at once at least (8M at
// the default grain: every range of lists passes over all the sets, and at 2M
// sparse 1M sets took 2% more work on one thread).
constexpr std::uint64_t kStepsPerGrainSet = 8, kListEntriesPerGrainSet = 2048;
// The table's bit sets are made when they take at most this many bytes, or
// as many as the table's items.
constexpr std::uint64_t kTableBitSetsBytes = std::uint64_t{8} << 20;
// Estimated steps of a table lookup per word of its bound (a few items'
// words ANDed); and per holder in the other strategies, at least one per
// lookup up to 16 (see StepsPerHolder), a full test costing 8. On one or two
// threads a word costs 8: at 4 the groups of lookups that fail went to the
// table too often, and few frequent items or near misses took 1.8x the time
// (2.2x on two threads, where 1M such sets took 2.2x the time of one). On
// more, 4: a group among holders cut into tasks repeats its lookups' setup in
// every task, and at 8 a small catalogue (8 to 14 of 30 items, 400k sets)
// took 1.2x the time on 3 and 4 threads, 4.8x on 15.
constexpr double kTableStepsPerWordFew = 8, kTableStepsPerWord = 4, kFullTestSteps = 8;
constexpr unsigned kMostThreadsForFewSteps = 2;
constexpr std::size_t kMostLookupsPerHolderStep = 16;
// Lookups of a group sampled for how common their second items are.
constexpr std::size_t kSampledSecondItems = 16;
// Ranks per parallel slice of the groups' costs at least (fewer at small
// grains, so that tests reach several slices).
constexpr std::size_t kRanksPerSlice = 1024;
// A bit per subset of the ranked items is worth its 2^items * items steps
// at up to this many subsets per item of the table.
constexpr std::uint64_t kMarksPerItem = 16;
// The bit per subset is one pass on one thread; the lookups among holders
// run on every thread. Up to this many threads the pass ended first on every
// input measured; on more, only where the subsets are fewer than the table's
// items (11 of 22 items with a repeat, 400k sets: 0.41x the time on 15
// threads), else the lookups end first (12 of 25, 200k sets: 0.55x).
constexpr unsigned kMostThreadsForMarks = 4;
// The bit sets of the front of the table are made when its sets hold at
// least one item in this many.
constexpr std::uint64_t kFrontShare = 4;
// Lookups are settled by their distinct items first when at least one in
// this many has repeated items.
constexpr std::size_t kRepeatsShare = 8;
// The lookups left after the one-less pass run on a table of the sets left
// when at most one in this many is.
constexpr std::size_t kMostLeftShare = 2;

double TableStepsPerLookup(const Lookup& lookup, unsigned threads) {
  return (static_cast<double>(lookup.bound) / 64 + 1) *
         (threads <= kMostThreadsForFewSteps ? kTableStepsPerWordFew : kTableStepsPerWord);
}

std::uint64_t RunSeed() {
  std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    seed ^= std::uint64_t{device()} << 32 | device();
  } catch (...) {
    // No entropy source: the clock alone still differs between runs.
  }
  return seed;
}

// The lookups filed by rarest item: those of rank r at [start[r], start[r + 1]).
struct FiledLookups {
  std::vector<std::uint32_t> start;
  std::vector<std::uint8_t> wanted;    // per rank: its holder list is needed
  std::vector<std::uint8_t> on_table;  // per rank: its group is looked up in the table's bit sets
  std::vector<std::uint64_t> cost;     // per rank: estimated steps of its group's lookups
  std::uint64_t entries = 0;           // in the holder lists of all wanted ranks
  std::unique_ptr<Lookup[]> lookups;

  std::size_t Count(Rank r) const noexcept { return start[r + 1] - start[r]; }
  std::span<const Lookup> Group(Rank r) const noexcept {
    return {lookups.get() + start[r], Count(r)};
  }
};

// A group's lookups against a slice [from, to) of its rarest item's holders,
// or, on_table, the lookups [from, to) of the group against the table's bit sets.
struct Task {
  Rank rarest;
  std::uint32_t from, to;
  bool on_table = false;
};

// Tasks in order, with the cost of the tasks before each (one more entry).
struct TaskPlan {
  std::vector<Task> tasks;
  std::vector<std::uint64_t> cost_before;
  std::size_t slices = 1;
};

class Filter {
 public:
  Filter(const ItemTable& sets, ItemBounds range, const FilterOptions& options, std::size_t grain)
      : sets_(sets),
        range_(range),
        threads_(std::max(options.threads, 1u)),
        settled_(options.settled),
        grain_(grain),
        superset_table_(options.superset_table),
        strategy_(options.group_strategy),
        keep_(sets.size(), 1),
        seed_(RunSeed()) {}

  // Without `one_less`, the lookups go straight to the index.
  KeepFlags Run(bool one_less = true);

 private:
  // When the one-less pass has dropped most sets, looks up the sets left
  // among the sets it has not dropped alone; false when too many are left.
  bool LookUpAmongLeft(const SetCopy& copy);
  // Fills class_begin_.
  void FindClasses(const SetCopy& copy);
  // Flags the sets that need a lookup; returns how many do, and how many of
  // them have repeated items.
  struct LookupCount {
    std::size_t all = 0, repeats = 0;
  };
  LookupCount MarkLookups(const SetCopy& copy);
  // Runs task(k, p, bound) for every position p to look up, in `slices`
  // slices k, where bound is the first position that cannot hold the set at p.
  template <class Task>
  void ForEachLookup(std::size_t slices, Task&& task) const;
  template <class R>
  void LookUpAll(const RankedSets<R>& ranked, const ItemRanks& ranks);
  // The bytes the table's bit sets may take, for the whole table or for its
  // front: small grains make them few, so that tests reach the front alone.
  std::uint64_t TableBitSetsBudget(bool whole) const {
    const std::uint64_t bytes =
        whole ? std::max<std::uint64_t>(kTableBitSetsBytes, 4 * sets_.items.size())
              : kTableBitSetsBytes;
    return bytes / kGrain * std::min(grain_, kGrain);
  }
  // When the sets at the front of the table, those with the most items,
  // hold a good share of all items (a few huge sets before many small
  // ones), their bit sets settle every lookup held by one of them, and
  // front_ becomes the first position past them, so that no group passes
  // them again.
  template <class R>
  void LookUpInFront(const RankedSets<R>& ranked, std::size_t ranks);
  // Every lookup in one pass over the sets in order, through a bit per
  // subset of the `items` ranked items.
  template <class R>
  void LookUpInSubsetMarks(const RankedSets<R>& ranked, std::size_t items);
  template <class R>
  FiledLookups FileLookups(const RankedSets<R>& ranked, const ItemRanks& ranks);
  // Estimates each group's cost, and, when `table` (the table's bit sets are
  // made), moves to them the groups expected to cost less there.
  template <class R>
  void ChooseTableGroups(const RankedSets<R>& ranked, const ItemRanks& ranks, FiledLookups& filed,
                         bool table) const;
  // The choice and cost of the group of rank r; returns the holder-list
  // entries it no longer needs.
  template <class R>
  std::uint64_t ChooseFor(const RankedSets<R>& ranked, const ItemRanks& ranks, FiledLookups& filed,
                          bool table, Rank r) const;
  // The estimated steps per holder of a group of g lookups among holders,
  // `second` the share of sets holding its lookups' second items.
  double StepsPerHolder(std::size_t g, double second) const;
  // Looks up the groups of the ranks [low, high) among their holders, or
  // in `table` for the groups moved there.
  template <class R>
  void LookUpRanks(const RankedSets<R>& ranked, const HolderLists<R>& holders,
                   const TableBitSets<R>* table, const FiledLookups& filed, Rank low, Rank high);
  template <class R>
  TaskPlan PlanTasks(const HolderLists<R>& holders, const FiledLookups& filed, Rank low,
                     Rank high) const;
  std::size_t Slices() const { return SlicesFor(threads_, sets_.size(), grain_); }
  // Small grains make small blocks, so that tests reach several of them.
  std::size_t BitSlicedBlock() const {
    return std::min<std::size_t>(GroupLookup<std::uint32_t>::kBlock, 64 * grain_);
  }

  const ItemTable& sets_;
  const ItemBounds range_;
  const unsigned threads_;
  const std::size_t settled_;
  const std::size_t grain_;
  const bool superset_table_;
  const FilterOptions::GroupStrategy strategy_;
  KeepFlags keep_;
  const std::uint64_t seed_;
  std::vector<std::uint32_t> class_begin_;  // first position of each size class
  std::uint32_t front_ = 0;                 // holders before it are settled through LookUpInFront
};

template <class Task>
void Filter::ForEachLookup(std::size_t slices, Task&& task) const {
  ForEachSlice(threads_, sets_.size(), slices,
               [&](std::size_t k, std::size_t begin, std::size_t end) {
                 auto c = std::upper_bound(class_begin_.begin(), class_begin_.end(), begin) - 1;
                 for (std::size_t p = begin; p < end; ++p) {
                   if (c + 1 != class_begin_.end() && c[1] == p) ++c;
                   if (keep_[p] == kLookUp) {
                     task(k, p, *c);
                   } else if (keep_[p] == kLookUpRepeats) {
                     task(k, p, static_cast<std::uint32_t>(p));
                   }
                 }
               });
}

void Filter::FindClasses(const SetCopy& copy) {
  // Each slice's class starts, in slice order.
  std::vector<std::vector<std::uint32_t>> starts(Slices());
  ForEachSlice(threads_, sets_.size(), starts.size(),
               [&](std::size_t k, std::size_t begin, std::size_t end) {
                 for (std::size_t p = begin; p < end; ++p) {
                   if (p == 0 || copy[p].size() != copy[p - 1].size()) {
                     starts[k].push_back(static_cast<std::uint32_t>(p));
                   }
                 }
               });
  for (const std::vector<std::uint32_t>& s : starts) {
    class_begin_.insert(class_begin_.end(), s.begin(), s.end());
  }
}

Filter::LookupCount Filter::MarkLookups(const SetCopy& copy) {
  // What needs no lookup: settled sets, empty sets, twins, and sets with
  // nothing before them that could hold them.
  std::atomic<std::size_t> count{0}, with_repeats{0};
  const std::size_t largest = sets_[0].size();
  ForEachSlice(threads_, sets_.size(), Slices(),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                 // Told once per slice: one shared count for every set would bounce.
                 std::size_t here = 0, repeats_here = 0;
                 for (std::size_t p = std::max(begin, settled_); p < end; ++p) {
                   const ItemSpan set = copy[p];
                   // Plain loops: the sets are short, and calls to compare memory
                   // cost more. Sets of a size in order share their first items
                   // more often than their last: twins are compared from the end.
                   bool twin = p > 0 && copy[p - 1].size() == set.size(), repeats = false;
                   if (twin) {
                     const Item* const before = copy[p - 1].data();
                     std::size_t j = set.size();
                     while (j > 0 && before[j - 1] == set[j - 1]) --j;
                     twin = j == 0;
                   }
                   for (std::size_t j = 1; j < set.size(); ++j) repeats |= set[j] == set[j - 1];
                   if (set.empty() || twin) {
                     keep_[p] = p == 0;
                   } else if (repeats) {
                     if (p > 0) keep_[p] = kLookUpRepeats;
                   } else if (set.size() < largest) {
                     keep_[p] = kLookUp;
                   }
                   here += keep_[p] > 1;
                   repeats_here += keep_[p] == kLookUpRepeats;
                 }
                 count.fetch_add(here, std::memory_order_relaxed);
                 with_repeats.fetch_add(repeats_here, std::memory_order_relaxed);
               });
  return {count, with_repeats};
}

KeepFlags Filter::Run(bool one_less) {
  const std::size_t n = sets_.size();
  if (n == 0) return std::move(keep_);
  SetCopy copy(sets_, threads_, grain_);
  FindClasses(copy);
  const LookupCount marked = MarkLookups(copy);
  std::size_t lookups = marked.all;
  if (lookups == 0) return std::move(keep_);
  // Sets with repeats are held by sets of their own size too, which the
  // passes below leave to the index: most are settled by their distinct
  // items alone (not when tests force a strategy on every lookup).
  if (strategy_ == FilterOptions::GroupStrategy::kByCost &&
      marked.repeats * kRepeatsShare >= lookups) {
    lookups = SettleByDistinctItems(copy, keep_, {kLookUp, kLookUpRepeats, threads_, grain_});
    if (lookups == 0) return std::move(keep_);
  }
  // A family closed under subsets is settled exactly in a walk over its
  // sets as a trie, for a few steps per item.
  if (SettleClosedFamily(copy, class_begin_, keep_, threads_, grain_)) return std::move(keep_);
  if (one_less) {
    // Sets that a set of one item more holds go first, each for about the
    // cost of reading it: in families closed under subsets, and in chains,
    // that settles all but the maximal sets before any index is built.
    const OneLessResult result =
        DropOneLessSets(copy, class_begin_, keep_, {threads_, grain_, seed_});
    if (result.dropped == lookups) return std::move(keep_);
    if (result.closed) {  // what is left is maximal
      for (std::uint8_t& flag : keep_) flag = flag != 0;
      return std::move(keep_);
    }
    if (LookUpAmongLeft(copy)) return std::move(keep_);
  }
  // No set after the last lookup holds any: the index needs only those before.
  std::size_t last = n - 1;
  while (keep_[last] <= 1) --last;
  copy.KeepFirst(last + 1);
  const ItemRanks ranks(copy, range_, seed_, threads_, grain_);
  if (ranks.size() <= std::numeric_limits<std::uint16_t>::max() + std::size_t{1}) {
    LookUpAll(RankedSets<std::uint16_t>(std::move(copy), ranks, threads_, grain_), ranks);
  } else {
    LookUpAll(RankedSets<std::uint32_t>(std::move(copy), ranks, threads_, grain_), ranks);
  }
  return std::move(keep_);
}

bool Filter::LookUpAmongLeft(const SetCopy& copy) {
  // A dropped set is held by a set before it, so the first set that holds a
  // given set is never dropped: the sets left hold every set they would
  // among all. Those up to the last lookup make a table of their own, with
  // its own classes and settled sets, whose flags are the answer.
  std::size_t last = sets_.size() - 1;
  while (keep_[last] <= 1) --last;
  std::vector<std::uint32_t> left;
  for (std::size_t p = 0; p <= last; ++p) {
    if (keep_[p] != 0) left.push_back(static_cast<std::uint32_t>(p));
  }
  if (left.size() * kMostLeftShare > sets_.size()) return false;
  ItemTable table;
  table.sets.reserve(left.size());
  table.items.reserve(copy.ItemsOf(0, last + 1));
  std::size_t settled = 0;
  for (const std::uint32_t p : left) {
    const std::uint64_t begin = table.items.size();
    for (const Item x : copy[p]) table.items.push_back(x);
    table.AddSet(begin);
    settled += p < settled_;
  }
  FilterOptions options;
  options.threads = threads_;
  options.settled = settled;
  options.superset_table = superset_table_;
  options.group_strategy = strategy_;
  const KeepFlags flags = Filter(table, range_, options, grain_).Run(false);
  for (std::size_t k = 0; k < left.size(); ++k) {
    if (keep_[left[k]] > 1) keep_[left[k]] = flags[k];
  }
  return true;
}

template <class R>
void Filter::LookUpAll(const RankedSets<R>& ranked, const ItemRanks& ranks) {
  if (superset_table_ && SupersetTable<R>::Suits(ranks.size(), sets_.items.size())) {
    // So few items that every subset of them has a place of its own.
    const SupersetTable<R> table(ranked, ranks.size(), threads_, grain_);
    ForEachLookup(Slices(), [&](std::size_t, std::size_t p, std::uint32_t bound) {
      keep_[p] = ranked.HasLoneItem(p) || table.FirstHolder(p) >= bound;
    });
    return;
  }
  const std::uint64_t subsets = std::uint64_t{1} << std::min<std::size_t>(ranks.size(), 63);
  if (superset_table_ && ranks.size() <= SubsetMarks::kMostItems &&
      (threads_ <= kMostThreadsForMarks || subsets <= sets_.items.size() ||
       strategy_ != FilterOptions::GroupStrategy::kByCost) &&
      subsets <= kMarksPerItem * sets_.items.size()) {
    LookUpInSubsetMarks(ranked, ranks.size());
    return;
  }
  // Lookups whose common items a bit per pair rules out settle before any
  // index; the index is built for the rest alone.
  if (strategy_ == FilterOptions::GroupStrategy::kByCost &&
      ScreenByPairs(ranked, ranks, class_begin_, keep_, {kLookUp, threads_, grain_}) == 0) {
    return;
  }
  const std::uint64_t budget = TableBitSetsBudget(true);
  // Forced to bit-sliced groups, the table's bit sets are made when they
  // fit the full budget, so that the groups gather from them too.
  const bool whole_table = strategy_ == FilterOptions::GroupStrategy::kTableBitSets ||
                           (strategy_ == FilterOptions::GroupStrategy::kByCost &&
                            TableBitSets<R>::Fit(ranks.size(), ranked.size(), budget)) ||
                           (strategy_ == FilterOptions::GroupStrategy::kBitSliced &&
                            TableBitSets<R>::Fit(ranks.size(), ranked.size(), kTableBitSetsBytes));
  if (!whole_table && strategy_ == FilterOptions::GroupStrategy::kByCost) {
    LookUpInFront(ranked, ranks.size());
  }
  FiledLookups filed = FileLookups(ranked, ranks);
  std::optional<TableBitSets<R>> table;
  if (whole_table) table.emplace(ranked, ranks.size(), ranked.size(), threads_, grain_);
  ChooseTableGroups(ranked, ranks, filed, table.has_value());
  // The holder lists of a few ranges of ranks in turn, each about a quarter
  // of them all, so that they take about as much space as the ranks.
  const std::uint64_t most =
      std::max<std::uint64_t>(kListEntriesPerGrainSet * grain_, filed.entries / 4);
  // The front's sets are settled as holders: the lists begin past them.
  const HolderCounts<R> counts(ranked, ranks, filed.wanted, threads_, grain_, front_);
  for (Rank low = 0; low < ranks.size();) {
    Rank high = low;
    for (std::uint64_t taken = 0; high < ranks.size() && (taken < most || high == low); ++high) {
      if (filed.wanted[high]) taken += ranks.Holders(high);
    }
    const HolderLists<R> holders(ranked, counts, filed.wanted, low, high, threads_);
    LookUpRanks(ranked, holders, table ? &*table : nullptr, filed, low, high);
    low = high;
  }
}

double Filter::StepsPerHolder(std::size_t g, double second) const {
  // The hashed strategy reads a small holder's items and tests in full the
  // lookups whose second item it holds, or tests every lookup in a large
  // one; the bit-sliced one, for groups large enough to take it, reads the
  // holder's items and ANDs a few words per lookup.
  const double size = static_cast<double>(sets_.items.size()) / static_cast<double>(sets_.size());
  const double lookups = static_cast<double>(g);
  double steps = std::min(size + second * lookups * kFullTestSteps, lookups * kFullTestSteps);
  if (g >= GroupLookup<std::uint32_t>::kFewestBitSlicedLookups) {
    steps = std::min(steps, size + lookups * kBitSlicedStepsPerPair);
  }
  return std::max(static_cast<double>(std::min(g, kMostLookupsPerHolderStep)), steps);
}

template <class R>
void Filter::ChooseTableGroups(const RankedSets<R>& ranked, const ItemRanks& ranks,
                               FiledLookups& filed, bool table) const {
  // Every group's estimated cost, on the table's bit sets or among its
  // holders, whichever is less when the table is there: the tasks are
  // planned by it, so that a group of dense sets, which costs far more than
  // its holders, is cut into as many tasks as it needs. On one thread
  // without the table it decides nothing, and the sample of second items,
  // a scattered read per lookup sampled, is left out. The ranks in parallel
  // slices, as the sample is as slow as the groups are many.
  filed.on_table.assign(ranks.size(), 0);
  filed.cost.assign(ranks.size(), 0);
  const bool estimate = table || threads_ > 1;
  std::atomic<std::uint64_t> moved{0};  // holder-list entries of the groups moved to the table
  ForEachSlice(threads_, ranks.size(),
               SlicesFor(threads_, ranks.size(), std::min(grain_, kRanksPerSlice)),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                 std::uint64_t here = 0;
                 for (Rank r = static_cast<Rank>(begin); r < end; ++r) {
                   if (filed.Count(r) == 0) continue;
                   if (!estimate) {
                     filed.cost[r] = filed.Count(r);
                     continue;
                   }
                   here += ChooseFor(ranked, ranks, filed, table, r);
                 }
                 moved.fetch_add(here, std::memory_order_relaxed);
               });
  filed.entries -= moved;
}

template <class R>
std::uint64_t Filter::ChooseFor(const RankedSets<R>& ranked, const ItemRanks& ranks,
                                FiledLookups& filed, bool table, Rank r) const {
  const std::size_t g = filed.Count(r);
  // A group is filed in position order, so its bounds ascend: the middle
  // one stands for them all.
  const std::span<const Lookup> group = filed.Group(r);
  const double on_table = static_cast<double>(g) * TableStepsPerLookup(group[g / 2], threads_);
  const std::size_t sampled = std::min(g, kSampledSecondItems);
  double second = 0;
  for (std::size_t i = 0; i < sampled; ++i) {
    second += ranks.Holders(ranked[group[SliceBegin(g, i, sampled)].position][1]);
  }
  second /= static_cast<double>(sampled) * static_cast<double>(sets_.size());
  const double elsewhere = static_cast<double>(ranks.Holders(r)) * StepsPerHolder(g, second);
  std::uint64_t moved = 0;
  if (table && strategy_ != FilterOptions::GroupStrategy::kBitSliced &&
      (strategy_ == FilterOptions::GroupStrategy::kTableBitSets || on_table < elsewhere)) {
    filed.on_table[r] = 1;
    filed.wanted[r] = 0;
    moved = ranks.Holders(r);
  }
  filed.cost[r] = static_cast<std::uint64_t>(filed.on_table[r] ? on_table : elsewhere) + g;
  return moved;
}

template <class R>
void Filter::LookUpInFront(const RankedSets<R>& ranked, std::size_t ranks) {
  const std::uint64_t budget = TableBitSetsBudget(false);
  // The front: the sets of at least kFrontShare times the mean size, as far
  // as the budget goes.
  const std::size_t most = std::min(ranked.size(), budget * 8 / std::max<std::size_t>(ranks, 1));
  const std::uint64_t large = kFrontShare * sets_.items.size() / sets_.size();
  std::uint64_t items = 0;
  std::size_t front = 0;
  for (; front < most && sets_[front].size() >= large; ++front) items += sets_[front].size();
  if (front == 0 || items * kFrontShare < sets_.items.size()) return;
  const TableBitSets<R> table(ranked, ranks, front, threads_, grain_);
  ForEachLookup(Slices(), [&](std::size_t, std::size_t p, std::uint32_t bound) {
    const std::span<const R> set = ranked[p];
    if (!ranked.HasLoneItem(p) && set.size() > 1 &&
        table.HeldBelow(set, std::min<std::uint32_t>(bound, static_cast<std::uint32_t>(front)))) {
      keep_[p] = 0;
    }
  });
  front_ = static_cast<std::uint32_t>(front);
}

template <class R>
void Filter::LookUpInSubsetMarks(const RankedSets<R>& ranked, std::size_t items) {
  // Each lookup is asked just before its own set is added. For a set with
  // repeats that is its bound; for one without, the sets of its own size
  // added since its bound cannot hold it (none equals it, and one with
  // repeats has fewer distinct items), so the answer is the same.
  SubsetMarks marks(items);
  for (std::size_t p = 0; p < ranked.size(); ++p) {
    const std::uint32_t mask = MaskOf(ranked[p]);
    if (keep_[p] == kLookUp || keep_[p] == kLookUpRepeats) {
      keep_[p] = ranked.HasLoneItem(p) || !marks.Marked(mask);
    }
    marks.Add(mask);
  }
}

template <class R>
FiledLookups Filter::FileLookups(const RankedSets<R>& ranked, const ItemRanks& ranks) {
  // Sets with a lone item are kept, sets of one distinct item are settled by
  // its first holder, and the others are counted under their rarest item,
  // each slice in counts of its own: shared counters of popular items would
  // bounce between threads. The counts of all slices take at most a byte an
  // item of the sets (a byte a set left inputs of many items on one slice),
  // and fit 32 bits, as a set has one lookup at most.
  const std::size_t rank_count = ranks.size();
  const std::size_t slices =
      std::max<std::size_t>(1, std::min(Slices(), sets_.items.size() / (4 * rank_count + 1)));
  std::vector<std::uint32_t> count(slices * rank_count, 0);  // slice-major
  ForEachLookup(slices, [&](std::size_t k, std::size_t p, std::uint32_t bound) {
    const std::span<const R> set = ranked[p];
    if (ranked.HasLoneItem(p)) {
      keep_[p] = 1;
    } else if (set.size() == 1) {
      keep_[p] = ranks.FirstHolder(set[0]) >= bound;
    } else {
      ++count[k * rank_count + set[0]];
    }
  });
  // A prefix sum over ranks, slice by slice within each rank, turns the
  // counts into each slice's next place for the rank's lookups.
  FiledLookups filed;
  filed.start.assign(rank_count + 1, 0);
  filed.wanted.assign(rank_count, 0);
  std::vector<std::uint32_t>& next = count;
  for (Rank r = 0; r < rank_count; ++r) {
    std::uint32_t at = filed.start[r];
    for (std::size_t k = 0; k < slices; ++k) {
      const std::uint32_t c = count[k * rank_count + r];
      next[k * rank_count + r] = at;
      at += c;
    }
    filed.wanted[r] = at != filed.start[r];
    if (filed.wanted[r]) filed.entries += ranks.Holders(r);
    filed.start[r + 1] = at;
  }
  // Left unset until filed, so its pages are first touched in parallel.
  filed.lookups = std::make_unique_for_overwrite<Lookup[]>(filed.start[rank_count]);
  ForEachLookup(slices, [&](std::size_t k, std::size_t p, std::uint32_t bound) {
    filed.lookups[next[k * rank_count + ranked[p][0]]++] =
        Lookup{static_cast<std::uint32_t>(p), bound};
    keep_[p] = 1;  // until some holder is found
  });
  return filed;
}

template <class R>
TaskPlan Filter::PlanTasks(const HolderLists<R>& holders, const FiledLookups& filed, Rank low,
                           Rank high) const {
  // The tasks are planned by their estimated cost, not by their holders and
  // lookups: a group of few lookups among many holders costs a step a holder,
  // one on the table's bit sets a few words a lookup, one of many lookups
  // among many holders far more. A group that costs more than a slice is cut
  // into several tasks, so that no one task holds up the threads: through
  // its holders (a lookup is held when any task finds a holder), or on the
  // table through its lookups.
  std::uint64_t work = 0;
  for (Rank r = low; r < high; ++r) work += filed.cost[r];
  TaskPlan plan;
  plan.slices = SlicesFor(threads_, work, kStepsPerGrainSet * grain_);
  const std::uint64_t per_task = plan.slices > 1 ? work / plan.slices + 1 : work + 1;
  plan.cost_before.assign(1, 0);
  for (Rank r = low; r < high; ++r) {
    const std::size_t g = filed.Count(r);
    if (g == 0) continue;
    const bool on_table = filed.on_table[r] != 0;
    const std::size_t units = on_table ? g : holders[r].size();
    const std::size_t pieces =
        std::clamp<std::uint64_t>(filed.cost[r] / per_task + 1, 1, std::max<std::size_t>(units, 1));
    for (std::size_t k = 0; k < pieces; ++k) {
      const auto from = static_cast<std::uint32_t>(SliceBegin(units, k, pieces));
      const auto to = static_cast<std::uint32_t>(SliceBegin(units, k + 1, pieces));
      plan.tasks.push_back(Task{r, from, to, on_table});
      plan.cost_before.push_back(plan.cost_before.back() +
                                 std::max<std::uint64_t>(1, filed.cost[r] / pieces));
    }
  }
  return plan;
}

template <class R>
void Filter::LookUpRanks(const RankedSets<R>& ranked, const HolderLists<R>& holders,
                         const TableBitSets<R>* table, const FiledLookups& filed, Rank low,
                         Rank high) {
  const TaskPlan plan = PlanTasks(holders, filed, low, high);
  const std::uint64_t total = plan.cost_before.back();
  // Each slice of the plan's cost runs the tasks whose cost begins in it.
  ParallelTasks(threads_, plan.slices, [&](std::size_t k) {
    GroupLookup<R> lookup(ranked, seed_, strategy_, BitSlicedBlock());
    const std::uint64_t first = SliceBegin(total, k, plan.slices);
    const std::uint64_t last = SliceBegin(total, k + 1, plan.slices);
    auto t = static_cast<std::size_t>(
        std::lower_bound(plan.cost_before.begin(), plan.cost_before.end() - 1, first) -
        plan.cost_before.begin());
    for (; t < plan.tasks.size() && plan.cost_before[t] < last; ++t) {
      const Task task = plan.tasks[t];
      if (task.on_table) {
        lookup.RunOnTable(*table, filed.Group(task.rarest).subspan(task.from, task.to - task.from));
      } else {
        lookup.Run(holders[task.rarest].subspan(task.from, task.to - task.from),
                   filed.Group(task.rarest), table);
      }
      for (std::size_t q = 0; q < lookup.lookups().size(); ++q) {
        if (lookup.Held(q)) {
          std::atomic_ref<std::uint8_t>(keep_[lookup.lookups()[q].position])
              .store(0, std::memory_order_relaxed);
        }
      }
    }
  });
}

}  // namespace

KeepFlags IndexedContainmentFilter(const ItemTable& ordered, ItemBounds range,
                                   const FilterOptions& options) {
  assert(options.settled <= ordered.size() && "more settled sets than the table holds");
  // Positions are 32-bit: a table of 2^32 sets or more (32 GiB of extents
  // alone) takes the plain filter.
  if (ordered.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return PlainContainmentFilter(ordered, range, options);
  }
  const std::size_t grain =
      options.grain ? options.grain : (ordered.size() < kSlicedFrom ? kSlicedFrom : kGrain);
  return Filter(ordered, range, options, grain).Run();
}

}  // namespace itemsort
