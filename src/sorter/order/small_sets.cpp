// Small sets set apart as bare heads: partitioned by size, sorted, and written back.
#include "order/small_sets.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/threads.h"
#include "order/bucket_sort.h"
#include "order/item_codes.h"

namespace itemsort {
namespace {

// True when the n sets are no giants, lie one after another in their order
// (so that moving codes down never overwrites codes still to be moved) and
// at least half of them are small.
bool WorthSettingApart(const ItemTable& table, std::size_t n, std::uint64_t largest) {
  std::size_t small = 0;
  std::uint64_t next = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Extent e = table.sets[i];
    if (e.size_field() == Extent::kEscape || e.begin() < next) return false;
    next = e.begin() + e.size_field();
    small += e.size_field() <= largest;
  }
  return small != 0 && 2 * small >= n;
}

// Runs `fn(j)` for every set of the class, in slices of `grain` sets.
template <class Fn>
void ForEachInClass(const SmallSets::SizeClass& c, unsigned threads, std::size_t grain, Fn&& fn) {
  const std::size_t n = c.end - c.begin;
  ForEachSlice(threads, n, SlicesFor(threads, n, grain),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                 for (std::size_t j = c.begin + begin; j < c.begin + end; ++j) fn(j);
               });
}

}  // namespace

SmallSets SetSmallSetsApart(ItemTable& table, std::size_t n, unsigned code_width, unsigned threads,
                            std::size_t grain) {
  const std::uint64_t largest = 8 / code_width;
  SmallSets small;
  small.first = n;
  if (!WorthSettingApart(table, n, largest)) return small;
  Extent* const sets = table.sets.data();
  // The others to the front, keeping their order; the small ones behind.
  std::size_t first = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (sets[i].size_field() > largest) std::swap(sets[first++], sets[i]);
  }
  small.first = first;
  for (std::uint64_t size = largest; size >= 1; --size) {
    Extent* const end =
        std::partition(sets + first, sets + n, [size](Extent e) { return e.size_field() == size; });
    const auto at = static_cast<std::size_t>(end - sets);
    if (at != first) small.classes.push_back({size, first, at});
    first = at;
  }
  // The heads are taken while every code is still where it was.
  unsigned char* const codes = reinterpret_cast<unsigned char*>(table.items.data());
  for (const SmallSets::SizeClass& c : small.classes) {
    ForEachInClass(c, threads, grain, [&](std::size_t j) {
      sets[j].packed = CodedHead(codes, sets[j].begin(), c.size, code_width);
    });
  }
  std::uint64_t to = 0;
  for (std::size_t i = 0; i < small.first; ++i) {
    const std::uint64_t size = sets[i].size_field();
    std::memmove(codes + to * code_width, codes + sets[i].begin() * code_width, size * code_width);
    sets[i] = Extent::Of(to, size);
    to += size;
  }
  small.items_at = to;
  return small;
}

void SortSmallSets(ItemTable& table, const SmallSets& small, unsigned threads, std::size_t grain) {
  const auto descending = [](Extent a, Extent b) { return a.packed > b.packed; };
  for (const SmallSets::SizeClass& c : small.classes) {
    ParallelSort(table.sets.data() + c.begin, c.end - c.begin, descending, threads, grain);
  }
}

void PlaceSmallSets(ItemTable& table, const SmallSets& small, unsigned code_width, unsigned threads,
                    std::size_t grain) noexcept {
  unsigned char* const codes = reinterpret_cast<unsigned char*>(table.items.data());
  Extent* const sets = table.sets.data();
  std::uint64_t at = small.items_at;
  for (const SmallSets::SizeClass& c : small.classes) {
    ForEachInClass(c, threads, grain, [&](std::size_t j) {
      const std::uint64_t begin = at + (j - c.begin) * c.size;
      const std::uint64_t head = sets[j].packed;
      unsigned char* const out = codes + begin * code_width;
      for (unsigned b = 0; b < c.size * code_width; ++b) {
        out[b] = static_cast<unsigned char>(head >> (56 - 8 * b));
      }
      sets[j] = Extent::Of(begin, c.size);
    });
    at += (c.end - c.begin) * c.size;
  }
}

}  // namespace itemsort
