// The lookup of sets among the kept ones: the lead item's holders, screened by signature.
#include "containment_lookup.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace itemsort {
namespace {

constexpr std::size_t kPrefetchAhead = 16;

}  // namespace

std::optional<Lookup> Describe(const ItemTable& sets, std::uint32_t position,
                               const ItemRanks& ranks, const SignatureBits& bits) {
  const ItemSpan set = sets[position];
  assert(!set.empty());
  Lookup lookup{0, position, ItemRanks::kUnique};
  for (std::size_t k = 0; k < set.size(); ++k) {
    if (k > 0 && set[k] == set[k - 1]) continue;
    const Rank r = ranks(set[k]);
    if (r == ItemRanks::kUnique) return std::nullopt;
    lookup.lead = std::min(lookup.lead, r);
    lookup.signature |= bits(r);
  }
  return lookup;
}

void DistinctRanks(ItemSpan set, const ItemRanks& ranks, std::vector<Rank>& out) {
  out.clear();
  for (std::size_t k = 0; k < set.size(); ++k) {
    if (k > 0 && set[k] == set[k - 1]) continue;
    const Rank r = ranks(set[k]);
    if (r != ItemRanks::kUnique) out.push_back(r);
  }
}

bool HoldsAll(ItemSpan container, ItemSpan set) noexcept {
  if (set.front() < container.front() || set.back() > container.back()) return false;
  const Item* p = container.data();
  const Item* const end = p + container.size();
  for (Item x : set) {
    // Everything before p is less than x; gallop to the first item not less,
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

std::size_t MoveHeldFirst(const KeptIndex& index, const ItemTable& sets, SetId bound,
                          std::span<Lookup> group) {
  if (group.empty()) return 0;
  const std::span<const SetId> holders = index.Holders(group[0].lead, bound);
  std::size_t held = 0;  // group[0, held) are held, the rest still searched for
  for (std::size_t h = 0; h < holders.size() && held < group.size(); ++h) {
    // The holders' signatures lie scattered: ask for them early.
    if (h + kPrefetchAhead < holders.size()) {
      index.PrefetchSignature(holders[h + kPrefetchAhead]);
    }
    const std::uint64_t sig = index.Signature(holders[h]);
    for (std::size_t q = held; q < group.size(); ++q) {
      assert(group[q].lead == group[0].lead);
      if (group[q].signature & ~sig) continue;
      if (!HoldsAll(sets[index.Position(holders[h])], sets[group[q].position])) continue;
      // The lookup moved in from `held` has been screened against this holder.
      std::swap(group[held++], group[q]);
    }
  }
  return held;
}

}  // namespace itemsort
