// Turning the copied sets into ranks in place: each set in its own place, then all compacted.
#include "filter/internal/ranked_sets.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>

#include "core/threads.h"

namespace itemsort {
namespace {

// Sorts `count` distinct ranks, each below 64 * marks.size(). A set with many
// ranks among few ranks in all is sorted by marking them in `marks` (zero
// before and after) and reading the marks back in order.
void SortDistinctRanks(std::uint32_t* ranks, std::size_t count, std::span<std::uint64_t> marks) {
  if (marks.size() > 2 * count) {
    std::sort(ranks, ranks + count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    marks[ranks[i] / 64] |= std::uint64_t{1} << (ranks[i] % 64);
  std::size_t at = 0;
  for (std::size_t w = 0; w < marks.size(); ++w) {
    for (std::uint64_t word = marks[w]; word != 0; word &= word - 1) {
      ranks[at++] =
          static_cast<std::uint32_t>(64 * w + static_cast<std::size_t>(std::countr_zero(word)));
    }
    marks[w] = 0;
  }
  assert(at == count && "the ranks were not distinct");
}

}  // namespace

template <class R>
RankedSets<R>::RankedSets(SetCopy&& copy, const ItemRanks& ranks, unsigned threads,
                          std::size_t grain) {
  // The ranks are written over the items: a copy still read in the table takes its own first.
  copy.Own(threads, grain);
  start_ = std::move(copy.start_);
  buffer_ = std::move(copy.buffer_);
  RankEachSet(ranks, threads, grain);
  Compact(threads, grain);
}

template <class R>
void RankedSets<R>::RankEachSet(const ItemRanks& ranks, unsigned threads, std::size_t grain) {
  // A set that lost items keeps its new count in its last place; one that
  // lost none needs no count.
  const std::size_t n = size();
  unsigned char* const bytes = buffer_.data();
  // A set costs a sort of its items: few large sets are split by their items too.
  const std::size_t slices =
      std::max(SlicesFor(threads, n, grain), SlicesFor(threads, start_[n] & kOffset, 8 * grain));
  ForEachSlice(threads, n, slices, [&](std::size_t, std::size_t first, std::size_t last) {
    std::vector<std::uint64_t> marks((ranks.size() + 63) / 64, 0);
    for (std::size_t p = first; p < last; ++p) {
      // The next set's place may be marked by another slice meanwhile.
      const std::uint64_t next =
          std::atomic_ref<std::uint64_t>(start_[p + 1]).load(std::memory_order_relaxed) & kOffset;
      Item* const begin = reinterpret_cast<Item*>(bytes) + start_[p];
      Item* const end = reinterpret_cast<Item*>(bytes) + next;
      auto* const out = reinterpret_cast<std::uint32_t*>(begin);
      std::size_t count = 0;
      bool lone = false;
      Item last_item = 0;  // the item before, as ranks overwrite the items behind
      for (Item* it = begin; it != end; ++it) {
        const Item x = *it;
        if (it != begin && x == last_item) continue;
        last_item = x;
        const Rank r = ranks(x);
        if (r == ItemRanks::kLone) {
          lone = true;
        } else {
          out[count++] = r;  // never ahead of the item being read
        }
      }
      SortDistinctRanks(out, count, marks);
      const auto items = static_cast<std::size_t>(end - begin);
      if (count < items) out[items - 1] = static_cast<std::uint32_t>(count);
      std::atomic_ref<std::uint64_t>(start_[p]).fetch_or(
          (lone ? kLone : 0) | (count < items ? kShrunk : 0), std::memory_order_relaxed);
    }
  });
}

template <class R>
std::uint32_t RankedSets<R>::RankCount(std::size_t p) const noexcept {
  const std::uint64_t b = start_[p] & kOffset, e = start_[p + 1] & kOffset;
  auto count = static_cast<std::uint32_t>(e - b);
  if (start_[p] & kShrunk) std::memcpy(&count, buffer_.data() + 4 * (e - 1), 4);
  return count;
}

template <class R>
void RankedSets<R>::MoveSets(std::size_t first, std::size_t last, std::size_t slices,
                             unsigned threads, std::uint64_t& written) {
  // A slice's first place is set last, as the slice before reads it for its
  // set's end. One slice needs no count in advance: it starts where the
  // moved sets end.
  const std::size_t m = last - first;
  unsigned char* const bytes = buffer_.data();
  std::vector<std::uint64_t> at(slices + 1, 0), head(slices, 0);
  if (slices > 1) {
    ForEachSlice(threads, m, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
      for (std::size_t q = first + begin; q < first + end; ++q) at[k + 1] += RankCount(q);
    });
  }
  at[0] = written;
  for (std::size_t k = 0; k < slices; ++k) at[k + 1] += at[k];  // a prefix sum
  ForEachSlice(threads, m, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
    std::uint64_t w = at[k];
    for (std::size_t q = first + begin; q < first + end; ++q) {
      const std::uint64_t b = start_[q] & kOffset, count = RankCount(q);
      for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t r;
        std::memcpy(&r, bytes + 4 * (b + i), 4);
        const auto narrow = static_cast<R>(r);
        std::memcpy(bytes + sizeof(R) * (w + i), &narrow, sizeof(R));
      }
      const std::uint64_t place = (start_[q] & kLone) | w;
      if (q == first + begin) {
        head[k] = place;
      } else {
        start_[q] = place;
      }
      w += count;
    }
    if (slices == 1) at[1] = w;
  });
  for (std::size_t k = 0; k < slices; ++k) {
    const std::size_t begin = SliceBegin(m, k, slices);
    if (begin < SliceBegin(m, k + 1, slices)) start_[first + begin] = head[k];
  }
  written = at[slices];
}

template <class R>
void RankedSets<R>::Compact(unsigned threads, std::size_t grain) {
  // A set never moves past where it was, so moving the sets in order
  // overwrites nothing before it is read.
  const std::size_t n = size();
  std::uint64_t written = 0;
  std::size_t p = 0;
  if constexpr (sizeof(R) * 2 <= sizeof(std::uint32_t)) {
    // 2-byte ranks land below half their old byte offset: the sets ending in
    // (B, 2B] old places all land below the sources of all of them but the
    // first, so that one moves alone and the rest in parallel; B doubles.
    const auto end_of = [&](std::size_t q) { return start_[q + 1] & kOffset; };
    std::uint64_t bound = 16 * std::uint64_t{grain};
    std::size_t last = 0;
    while (last < n && end_of(last) <= bound) ++last;
    MoveSets(0, last, 1, threads, written);
    for (p = last; p < n; p = last) {
      bound *= 2;
      std::size_t lo = p + 1, hi = n;  // the first set after p that ends past bound
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (end_of(mid) <= bound) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      last = lo;
      MoveSets(p, p + 1, 1, threads, written);
      MoveSets(p + 1, last, SlicesFor(threads, last - p - 1, grain), threads, written);
    }
  }
  MoveSets(p, n, 1, threads, written);
  start_[n] = written;
  buffer_.ReleaseFrom(sizeof(R) * written);
}

template class RankedSets<std::uint16_t>;
template class RankedSets<std::uint32_t>;

}  // namespace itemsort
