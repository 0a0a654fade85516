// The fast containment filter: sets of one size looked up together, largest sizes first.
//
// In the tool's order a set is dropped exactly when some earlier set holds all
// of its distinct items; earlier sets are never smaller, and containment is
// transitive, so only kept sets need to be searched. Two facts shape the work:
// a set without repeated items can only be held by a larger set or by an
// identical one (which stands right before it), and an empty set is held by
// any set at all. So the sets of one size without repeats depend only on the
// kept sets of greater sizes: they are looked up together, grouped by their
// rarest item so that each list of holders is passed once per group, and in
// parallel. Sets with repeats may be held by kept sets of their own size
// (5 6 6 holds 5 5 6), so they are looked up one by one in table order, each
// against every set kept before it.
#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <random>

#include "contain.h"
#include "containment_lookup.h"
#include "item_ranks.h"
#include "kept_index.h"
#include "threads.h"

namespace itemsort {
namespace {

// Lookups per batch: enough that many share their rarest item, few enough that
// the batch stays small beside the table.
constexpr std::size_t kFewestPerBatch = std::size_t{1} << 16;
constexpr std::size_t kGrain = 4096;  // lookups per parallel piece at least, by default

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

bool HasRepeats(ItemSpan set) noexcept {
  return std::adjacent_find(set.begin(), set.end()) != set.end();
}

class Filter {
 public:
  Filter(const ItemTable& sets, unsigned threads, std::size_t grain)
      : sets_(sets), threads_(threads), grain_(grain), keep_(sets.size(), 0), seed_(RunSeed()) {}

  KeepFlags Run();

 private:
  bool SameAsBefore(std::size_t p) const {
    const ItemSpan a = sets_[p], b = sets_[p - 1];
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  void CatchUp();
  void LookUpSizeClass(std::size_t begin, std::size_t end);
  void LookUpBatch(std::size_t begin, std::size_t end, SetId bound);
  bool HeldWithRepeats(std::uint32_t position);

  const ItemTable& sets_;
  const unsigned threads_;
  const std::size_t grain_;
  KeepFlags keep_;
  const std::uint64_t seed_;
  std::vector<std::uint32_t> kept_;  // positions of the kept sets, in order
  // Built when the first lookup needs them: inputs whose sets all have one
  // size and no repeats never build them at all.
  std::optional<ItemRanks> ranks_;
  std::optional<KeptIndex> index_;
  std::vector<Rank> scratch_;
};

// Brings the index up to every kept set.
void Filter::CatchUp() {
  if (!index_) {
    ranks_.emplace(sets_, seed_);
    index_.emplace(*ranks_, sets_.size(), SignatureBits(seed_ >> 7 ^ seed_ << 13));
  }
  for (std::size_t id = index_->size(); id < kept_.size(); ++id) {
    DistinctRanks(sets_[kept_[id]], *ranks_, scratch_);
    index_->Add(kept_[id], scratch_);
  }
}

// Flags the sets of [begin, end) without repeats: kept (1) unless a kept set
// with id below `bound` holds them. Repeats and twins are left for later.
void Filter::LookUpBatch(std::size_t begin, std::size_t end, SetId bound) {
  const std::size_t count = end - begin;
  const std::size_t pieces = PiecesFor(threads_, count, grain_);
  std::vector<Lookup> found(count);
  std::vector<std::size_t> filled(pieces, 0);
  const auto piece_begin = [&](std::size_t k) { return begin + count * k / pieces; };
  // Each piece describes its sets into its own stretch of `found`.
  ParallelTasks(threads_, pieces, [&](std::size_t k) {
    Lookup* out = found.data() + (piece_begin(k) - begin);
    for (std::size_t p = piece_begin(k); p < piece_begin(k + 1); ++p) {
      if (SameAsBefore(p) || HasRepeats(sets_[p])) continue;
      keep_[p] = 1;
      const auto lookup = Describe(sets_, static_cast<std::uint32_t>(p), *ranks_, index_->bits());
      if (lookup) *out++ = *lookup;
    }
    filled[k] = static_cast<std::size_t>(out - (found.data() + (piece_begin(k) - begin)));
  });
  std::size_t total = 0;
  for (std::size_t k = 0; k < pieces; ++k) {
    const std::size_t from = piece_begin(k) - begin;
    std::copy_n(found.begin() + static_cast<std::ptrdiff_t>(from), filled[k],
                found.begin() + static_cast<std::ptrdiff_t>(total));
    total += filled[k];
  }
  found.resize(total);
  std::sort(found.begin(), found.end(), [](const Lookup& a, const Lookup& b) {
    return a.lead != b.lead ? a.lead < b.lead : a.position < b.position;
  });
  // Groups of one lead, cut into pieces at group boundaries.
  const std::size_t parts = PiecesFor(threads_, total, grain_);
  ParallelTasks(threads_, parts, [&](std::size_t k) {
    auto first = found.begin() + static_cast<std::ptrdiff_t>(total * k / parts);
    auto last = found.begin() + static_cast<std::ptrdiff_t>(total * (k + 1) / parts);
    const auto same_lead = [](const Lookup& a, const Lookup& b) { return a.lead == b.lead; };
    // A piece owns the groups that begin in it.
    while (first != found.begin() && first != last && same_lead(first[-1], first[0])) ++first;
    while (last != found.end() && last != found.begin() && same_lead(last[-1], last[0])) ++last;
    while (first != last) {
      auto stop = first + 1;
      while (stop != last && stop->lead == first->lead) ++stop;
      const std::span<Lookup> group(&*first, static_cast<std::size_t>(stop - first));
      const std::size_t held = MoveHeldFirst(*index_, sets_, bound, group);
      for (std::size_t q = 0; q < held; ++q) keep_[group[q].position] = 0;
      first = stop;
    }
  });
}

bool Filter::HeldWithRepeats(std::uint32_t position) {
  if (kept_.empty()) return false;
  CatchUp();
  auto lookup = Describe(sets_, position, *ranks_, index_->bits());
  return lookup && MoveHeldFirst(*index_, sets_, index_->size(), {&*lookup, 1}) == 1;
}

void Filter::LookUpSizeClass(std::size_t begin, std::size_t end) {
  // The first set of a class is never a twin; marking it lets the others
  // compare with their predecessor without a special case.
  if (!kept_.empty()) {
    CatchUp();
    const SetId bound = index_->size();
    for (std::size_t b = begin; b < end;) {
      const std::size_t e = std::min(end, b + std::max(kFewestPerBatch, sets_.size() / 16));
      LookUpBatch(b, e, bound);
      b = e;
    }
  } else {
    for (std::size_t p = begin; p < end; ++p) {
      keep_[p] = !SameAsBefore(p) && !HasRepeats(sets_[p]);
    }
  }
  for (std::size_t p = begin; p < end; ++p) {
    if (SameAsBefore(p)) continue;
    if (HasRepeats(sets_[p])) keep_[p] = !HeldWithRepeats(static_cast<std::uint32_t>(p));
    if (keep_[p]) kept_.push_back(static_cast<std::uint32_t>(p));
  }
}

KeepFlags Filter::Run() {
  const std::size_t n = sets_.size();
  if (n == 0) return std::move(keep_);
  kept_.reserve(n);  // address space only, until sets are kept
  keep_[0] = 1;      // nothing precedes the first set
  kept_.push_back(0);
  std::size_t begin = 1;
  while (begin < n) {
    const std::size_t size = sets_[begin].size();
    if (size == 0) break;  // empty sets come last, all held by the first set
    std::size_t end = begin + 1;
    while (end < n && sets_[end].size() == size) ++end;
    LookUpSizeClass(begin, end);
    begin = end;
  }
  return std::move(keep_);
}

}  // namespace

KeepFlags IndexedContainmentFilter(const ItemTable& ordered, unsigned threads) {
  return IndexedContainmentFilter(ordered, threads, kGrain);
}

KeepFlags IndexedContainmentFilter(const ItemTable& ordered, unsigned threads, std::size_t grain) {
  // Set ids and positions are 32-bit: a table of 2^32 sets or more (64 GiB of
  // extents alone) takes the plain filter.
  if (ordered.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return PlainContainmentFilter(ordered, threads);
  }
  return Filter(ordered, std::max(threads, 1u), std::max<std::size_t>(grain, 1)).Run();
}

}  // namespace itemsort
