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
// sets holding an item are then passed once for all lookups filed under it,
// on as many threads as there are items to share out.
#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <limits>
#include <memory>
#include <random>

#include "core/threads.h"
#include "filter/containment_filter.h"
#include "filter/internal/holder_lists.h"
#include "filter/internal/item_ranks.h"
#include "filter/internal/lookup.h"
#include "filter/internal/ranked_sets.h"
#include "filter/internal/set_copy.h"
#include "filter/internal/superset_table.h"

namespace itemsort {
namespace {

constexpr std::size_t kGrain = std::size_t{1} << 14;  // sets per parallel piece at least
// Flags of sets still to be looked up: among larger sets, or among all before.
constexpr std::uint8_t kLookUp = 2, kLookUpRepeats = 3;
// Per set of the grain: holders and lookups in each parallel piece of the
// lookups at least, and holder-list entries built at once at least.
constexpr std::uint64_t kWorkPerGrainSet = 4, kListEntriesPerGrainSet = 512;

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

class Filter {
 public:
  Filter(const ItemTable& sets, unsigned threads, std::size_t grain, bool superset_table)
      : sets_(sets),
        threads_(threads),
        grain_(grain),
        superset_table_(superset_table),
        keep_(sets.size(), 1),
        seed_(RunSeed()) {}

  KeepFlags Run();

 private:
  // Runs task(k, p, bound) for every position p, in `pieces` pieces k, where
  // bound is the first position that cannot hold the set at p.
  template <class Task>
  void ForEachLookup(std::size_t pieces, Task&& task) const;
  template <class R>
  void LookUpAll(const RankedSets<R>& ranked, const ItemRanks& ranks);
  std::size_t Pieces() const { return PiecesFor(threads_, sets_.size(), grain_); }

  const ItemTable& sets_;
  const unsigned threads_;
  const std::size_t grain_;
  const bool superset_table_;
  KeepFlags keep_;
  const std::uint64_t seed_;
  std::vector<std::uint32_t> class_begin_;  // first position of each size class
};

template <class Task>
void Filter::ForEachLookup(std::size_t pieces, Task&& task) const {
  const std::size_t n = sets_.size();
  ParallelTasks(threads_, pieces, [&](std::size_t k) {
    const std::size_t first = n * k / pieces, last = n * (k + 1) / pieces;
    auto c = std::upper_bound(class_begin_.begin(), class_begin_.end(), first) - 1;
    for (std::size_t p = first; p < last; ++p) {
      if (c + 1 != class_begin_.end() && c[1] == p) ++c;
      if (keep_[p] == kLookUp)
        task(k, p, *c);
      else if (keep_[p] == kLookUpRepeats)
        task(k, p, static_cast<std::uint32_t>(p));
    }
  });
}

KeepFlags Filter::Run() {
  const std::size_t n = sets_.size();
  if (n == 0) return std::move(keep_);
  for (std::size_t p = 0; p < n; ++p) {
    if (p == 0 || sets_[p].size() != sets_[p - 1].size()) {
      class_begin_.push_back(static_cast<std::uint32_t>(p));
    }
  }
  SetCopy copy(sets_, threads_, grain_);
  // What needs no lookup: empty sets, twins, and sets with nothing before
  // them that could hold them.
  std::atomic<bool> any{false};
  ParallelTasks(threads_, Pieces(), [&](std::size_t k) {
    const std::size_t pieces = Pieces();
    bool found = false;  // told once per piece: one shared flag for every set would bounce
    for (std::size_t p = n * k / pieces; p < n * (k + 1) / pieces; ++p) {
      const ItemSpan set = copy[p];
      const bool twin = p > 0 && std::ranges::equal(set, copy[p - 1]);
      if (set.empty() || twin) {
        keep_[p] = p == 0;
      } else if (std::adjacent_find(set.begin(), set.end()) != set.end()) {
        if (p > 0) keep_[p] = kLookUpRepeats;
      } else if (set.size() < sets_[0].size()) {
        keep_[p] = kLookUp;
      }
      found |= keep_[p] > 1;
    }
    if (found) any.store(true, std::memory_order_relaxed);
  });
  if (!any) return std::move(keep_);
  const ItemRanks ranks(copy, seed_, threads_, grain_);
  if (ranks.size() <= std::numeric_limits<std::uint16_t>::max() + std::size_t{1}) {
    LookUpAll(RankedSets<std::uint16_t>(std::move(copy), ranks, threads_, grain_), ranks);
  } else {
    LookUpAll(RankedSets<std::uint32_t>(std::move(copy), ranks, threads_, grain_), ranks);
  }
  return std::move(keep_);
}

template <class R>
void Filter::LookUpAll(const RankedSets<R>& ranked, const ItemRanks& ranks) {
  if (superset_table_ && SupersetTable<R>::Suits(ranks.size(), sets_.items.size())) {
    // So few items that every subset of them has a place of its own.
    const SupersetTable<R> table(ranked, ranks.size(), threads_, grain_);
    ForEachLookup(Pieces(), [&](std::size_t, std::size_t p, std::uint32_t bound) {
      keep_[p] = ranked.HasLoneItem(p) || table.FirstHolder(p) >= bound;
    });
    return;
  }
  // Sets with an item of their own are kept, sets of one distinct item are
  // settled by its first holder, and the others are counted under their lead,
  // each piece in counts of its own: shared counters of popular leads would
  // bounce between threads. The counts of all pieces take at most a byte a
  // set, and fit 32 bits, as a set has one lookup at most.
  const std::size_t width = ranks.size();
  const std::size_t pieces =
      std::max<std::size_t>(1, std::min(Pieces(), sets_.size() / (4 * width + 1)));
  std::vector<std::uint32_t> cursor(pieces * width, 0);
  ForEachLookup(pieces, [&](std::size_t k, std::size_t p, std::uint32_t bound) {
    const std::span<const R> set = ranked[p];
    if (ranked.HasLoneItem(p)) {
      keep_[p] = 1;
    } else if (set.size() == 1) {
      keep_[p] = ranks.FirstHolder(set[0]) >= bound;
    } else {
      ++cursor[k * width + set[0]];
    }
  });
  // A lead's lookups are filed piece by piece from start[r] on.
  std::vector<std::uint32_t> start(width + 1, 0);
  std::vector<std::uint8_t> wanted(width);
  std::uint64_t entries = 0;  // in the holder lists of all wanted ranks
  for (Rank r = 0; r < width; ++r) {
    std::uint32_t at = start[r];
    for (std::size_t k = 0; k < pieces; ++k) {
      const std::uint32_t count = cursor[k * width + r];
      cursor[k * width + r] = at;
      at += count;
    }
    wanted[r] = at != start[r];
    if (wanted[r]) entries += ranks.Holders(r);
    start[r + 1] = at;
  }
  // Left unset until filed, so its pages are first touched side by side.
  const auto lookups = std::make_unique_for_overwrite<Lookup[]>(start[width]);
  ForEachLookup(pieces, [&](std::size_t k, std::size_t p, std::uint32_t bound) {
    lookups[cursor[k * width + ranked[p][0]]++] = Lookup{static_cast<std::uint32_t>(p), bound};
    keep_[p] = 1;  // until some holder is found
  });
  cursor = {};

  // The holder lists of a few ranges of leads in turn, each about a quarter
  // of them all, so that they take about as much space as the ranks.
  const std::uint64_t most = std::max<std::uint64_t>(kListEntriesPerGrainSet * grain_, entries / 4);
  struct Task {
    Rank lead;
    std::uint32_t from, to;  // the share of the lead's holders
  };
  const HolderCounts<R> counts(ranked, ranks, wanted, threads_, grain_);
  std::vector<Task> tasks;
  std::vector<std::uint64_t> cost;  // before each task, of the tasks before it
  for (Rank low = 0; low < ranks.size();) {
    Rank high = low;
    for (std::uint64_t taken = 0; high < ranks.size() && (taken < most || high == low); ++high) {
      if (wanted[high]) taken += ranks.Holders(high);
    }
    const HolderLists<R> holders(ranked, counts, wanted, low, high, threads_);
    // Tasks: a lead's lookups against a share of its holders. A lead with
    // many holders is cut into several tasks, so that no one task holds up
    // the threads; a lookup is held when any task finds a holder.
    std::uint64_t work = 0;
    for (Rank r = low; r < high; ++r) {
      if (start[r + 1] != start[r]) work += ranks.Holders(r) + (start[r + 1] - start[r]);
    }
    const std::size_t parts = PiecesFor(threads_, work, kWorkPerGrainSet * grain_);
    const std::uint64_t share = parts > 1 ? work / parts + 1 : work + 1;
    tasks.clear();
    cost.assign(1, 0);
    for (Rank r = low; r < high; ++r) {
      if (start[r + 1] == start[r]) continue;
      const std::size_t list = holders[r].size();
      for (std::size_t from = 0; from < list; from += share) {
        const std::size_t to = std::min<std::size_t>(list, from + share);
        tasks.push_back(Task{r, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)});
        cost.push_back(cost.back() + (to - from) + (start[r + 1] - start[r]));
      }
    }
    const std::uint64_t total = cost.back();
    ParallelTasks(threads_, parts, [&](std::size_t k) {
      LookupScratch scratch;
      // The tasks whose cost begins in this part's share of it.
      auto t = static_cast<std::size_t>(
          std::lower_bound(cost.begin(), cost.end() - 1, total * k / parts) - cost.begin());
      for (; t < tasks.size() && cost[t] < total * (k + 1) / parts; ++t) {
        const Task task = tasks[t];
        const std::span<const Lookup> group(lookups.get() + start[task.lead],
                                            start[task.lead + 1] - start[task.lead]);
        LookUpGroup(ranked, holders[task.lead].subspan(task.from, task.to - task.from), group,
                    seed_, scratch);
        for (std::size_t q = 0; q < group.size(); ++q) {
          if (scratch.held[q]) {
            std::atomic_ref<std::uint8_t>(keep_[scratch.lookups[q].position])
                .store(0, std::memory_order_relaxed);
          }
        }
      }
    });
    low = high;
  }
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
  // The settled sets are looked up like the others for now: they are kept in
  // any case, as no set before them holds them.
  const std::size_t grain = options.grain ? options.grain : kGrain;
  return Filter(ordered, std::max(options.threads, 1u), grain, options.superset_table).Run();
}

}  // namespace itemsort
