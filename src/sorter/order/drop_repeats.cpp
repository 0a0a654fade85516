// Dropping repeated sets: each slice compacts its own sets, then the slices
// are moved together. Sets whose items lie scattered are gathered on the way
// into a new array in table order, so that every later pass streams.
#include "order/drop_repeats.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace itemsort {
namespace {

constexpr std::size_t kAhead = 16;  // sets whose items are asked for before they are read

bool SameItems(const Item* a, const Item* b, std::uint64_t size) noexcept {
  // A plain loop: most sets are short, and a call to compare memory costs
  // more. Sets next to each other in order share their first items more
  // often than their last, so the loop starts at the end.
  for (std::uint64_t j = size; j > 0; --j) {
    if (a[j - 1] != b[j - 1]) return false;
  }
  return true;
}

bool SameSet(const ItemTable& table, Extent a, Extent b) noexcept {
  const std::uint64_t size = table.SizeOf(a);
  return size == table.SizeOf(b) &&
         SameItems(table.items.data() + a.begin(), table.items.data() + b.begin(), size);
}

// What a slice holds: its items, and whether they lie in table order, back
// to back from where the slice's first set begins, and hold no giant.
struct SliceItems {
  std::uint64_t items = 0;
  bool in_order = true;
  bool giant = false;
};

SliceItems Measure(const Extent* sets, std::size_t begin, std::size_t end) noexcept {
  SliceItems slice;
  std::uint64_t next = sets[begin].begin();
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint64_t size = sets[i].size_field();
    slice.giant |= size == Extent::kEscape;
    slice.in_order &= sets[i].begin() == next;
    next = sets[i].begin() + size;
    slice.items += size;
  }
  return slice;
}

// Leaves in place the first of each run of identical sets among [begin,
// end), `last` the set before them; returns how many are left.
std::size_t CompactInPlace(ItemTable& table, Extent last, std::size_t begin, std::size_t end) {
  Extent* const sets = table.sets.data();
  std::size_t to = begin;
  for (std::size_t i = begin; i < end; ++i) {
    const Extent e = sets[i];
    if (i == 0 || !SameSet(table, last, e)) sets[to++] = e;
    last = e;
  }
  return to - begin;
}

// Copies the first of each run of identical sets among [begin, end) to
// `out`, from `at` items into the new array, and points their extents
// there; `last` is the set before them, in the old array. Returns how many
// sets are left, and adds their items to `items`.
std::size_t Gather(ItemTable& table, Extent last, std::size_t begin, std::size_t end, Item* out,
                   std::uint64_t at, std::uint64_t& items) {
  Extent* const sets = table.sets.data();
  const Item* const old = table.items.data();
  const Item* before = old + last.begin();
  std::uint64_t before_size = last.size_field();
  const std::uint64_t start = at;
  std::size_t to = begin;
  for (std::size_t i = begin; i < end; ++i) {
    if (i + kAhead < end) __builtin_prefetch(old + sets[i + kAhead].begin());
    const std::uint64_t size = sets[i].size_field();
    const Item* const set = old + sets[i].begin();
    // The set before was copied just now: it is compared where it is in cache.
    if (i > 0 && size == before_size && SameItems(set, before, size)) continue;
    Item* const copy = out + at;
    for (std::uint64_t j = 0; j < size; ++j) copy[j] = set[j];
    sets[to++] = Extent::Of(at, size);
    before = copy;
    before_size = size;
    at += size;
  }
  items = at - start;
  return to - begin;
}

// Room for `count` items, on huge pages when that many fill one: the slices
// touch the new array first all at once, and every fault of a small page
// takes a lock that they share.
void Allocate(PodArray<Item>& items, std::size_t count) {
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  const std::size_t bytes = (count * sizeof(Item) + kHuge - 1) / kHuge * kHuge;
  if (bytes < kHuge || count > SIZE_MAX / sizeof(Item) - kHuge) {
    items.resize_for_overwrite(count);
    return;
  }
  void* const p = std::aligned_alloc(kHuge, bytes);
  if (!p) throw std::bad_alloc();
  madvise(p, bytes, MADV_HUGEPAGE);  // only advice: small pages work the same
  items.adopt(p, count, bytes / sizeof(Item));
}

}  // namespace

void DropRepeatedSets(ItemTable& table, unsigned threads, const Grains& grains) {
  const std::size_t n = table.sets.size();
  if (n < 2) return;
  const std::size_t slices = SlicesFor(threads, n, grains.order_sets);
  Extent* const sets = table.sets.data();
  std::vector<SliceItems> measured(slices);
  ForEachSlice(threads, n, slices, [&](std::size_t s, std::size_t begin, std::size_t end) {
    measured[s] = Measure(sets, begin, end);
  });
  // Each slice compares its first set with the last one before it, which the
  // slice before may overwrite: the boundaries are taken first.
  std::vector<Extent> before(slices);
  std::vector<std::uint64_t> at(slices + 1, 0);  // each slice's first place in the new array
  bool gather = false, giant = false;
  for (std::size_t s = 0; s < slices; ++s) {
    const std::size_t begin = SliceBegin(n, s, slices);
    if (s > 0) before[s] = sets[begin - 1];
    giant |= measured[s].giant;
    gather |= !measured[s].in_order ||
              (s > 0 && sets[begin].begin() != before[s].begin() + before[s].size_field());
    at[s + 1] = at[s] + measured[s].items;
  }
  // Giants keep their sizes in a side list by offset, so they stay where they are.
  gather &= !giant;
  PodArray<Item> fresh;
  if (gather) Allocate(fresh, at[slices]);
  std::vector<std::size_t> kept(slices);
  std::vector<std::uint64_t> items(slices);
  ForEachSlice(threads, n, slices, [&](std::size_t s, std::size_t begin, std::size_t end) {
    kept[s] = gather ? Gather(table, before[s], begin, end, fresh.data(), at[s], items[s])
                     : CompactInPlace(table, before[s], begin, end);
  });
  std::size_t size = kept[0];
  std::uint64_t item_count = gather ? items[0] : 0;
  for (std::size_t s = 1; s < slices; ++s) {
    std::memmove(sets + size, sets + SliceBegin(n, s, slices), kept[s] * sizeof(Extent));
    if (gather) {
      // The slice's items move down by the copies dropped before it.
      const std::uint64_t shift = at[s] - item_count;
      if (shift != 0) {
        std::memmove(fresh.data() + item_count, fresh.data() + at[s], items[s] * sizeof(Item));
        for (std::size_t i = size; i < size + kept[s]; ++i) {
          sets[i] = Extent::Of(sets[i].begin() - shift, sets[i].size_field());
        }
      }
      item_count += items[s];
    }
    size += kept[s];
  }
  table.sets.resize_for_overwrite(size);
  if (gather) {
    fresh.resize_for_overwrite(item_count);
    table.items = std::move(fresh);
  }
  // Copies can be most of the table (a file of one line repeated): their
  // room goes back before the filter runs.
  if (size != n) table.sets.shrink_to_fit();
  if (gather) table.items.shrink_to_fit();
}

}  // namespace itemsort
