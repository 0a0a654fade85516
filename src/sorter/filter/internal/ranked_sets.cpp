// Turning the copied sets into ranks in place: each set on its own, then all closed up.
#include "filter/internal/ranked_sets.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/threads.h"

namespace itemsort {

template <class R>
RankedSets<R>::RankedSets(SetCopy&& copy, const ItemRanks& ranks, unsigned threads,
                          std::size_t grain)
    : start_(std::move(copy.start_)), buffer_(std::move(copy.buffer_)) {
  const std::size_t n = start_.size() - 1;
  unsigned char* const bytes = buffer_.data();
  // First each set in its own place: its distinct ranked items as 32-bit
  // ranks, sorted, at its front. A set that lost items keeps its new count in
  // its last place; one that lost none needs no count.
  const std::size_t pieces = PiecesFor(threads, n, grain);
  ParallelTasks(threads, pieces, [&](std::size_t k) {
    for (std::size_t p = n * k / pieces; p < n * (k + 1) / pieces; ++p) {
      // The next set's place may be marked by another piece meanwhile.
      const std::uint64_t next =
          std::atomic_ref<std::uint64_t>(start_[p + 1]).load(std::memory_order_relaxed) & kOffset;
      Item* const begin = reinterpret_cast<Item*>(bytes) + start_[p];
      Item* const end = reinterpret_cast<Item*>(bytes) + next;
      auto* const out = reinterpret_cast<std::uint32_t*>(begin);
      std::size_t count = 0;
      bool lone = false;
      Item last = 0;  // the item before, as ranks overwrite the items behind
      for (Item* it = begin; it != end; ++it) {
        const Item x = *it;
        if (it != begin && x == last) continue;
        last = x;
        const Rank r = ranks(x);
        if (r == ItemRanks::kUnique) {
          lone = true;
        } else {
          out[count++] = r;  // never ahead of the item being read
        }
      }
      std::sort(out, out + count);
      const auto size = static_cast<std::size_t>(end - begin);
      if (count < size) out[size - 1] = static_cast<std::uint32_t>(count);
      std::atomic_ref<std::uint64_t>(start_[p]).fetch_or(
          (lone ? kLone : 0) | (count < size ? kShrunk : 0), std::memory_order_relaxed);
    }
  });
  // Then closed up from the front, narrowed to R on the way: a set never
  // moves past where it was, so moving the sets in order overwrites nothing
  // before it is read.
  const auto count_of = [&](std::size_t p) {
    const std::uint64_t b = start_[p] & kOffset, e = start_[p + 1] & kOffset;
    std::uint32_t count = static_cast<std::uint32_t>(e - b);
    if (start_[p] & kShrunk) std::memcpy(&count, bytes + 4 * (e - 1), 4);
    return count;
  };
  std::uint64_t written = 0;
  // Moves the sets [first, last) in `ways` pieces side by side. A piece's
  // first place is set last, as the piece before reads it for its set's end.
  const auto move_all = [&](std::size_t first, std::size_t last, std::size_t ways) {
    const std::size_t m = last - first;
    std::vector<std::uint64_t> at(ways + 1, 0), head(ways, 0);
    // One piece needs no count in advance: it starts where the moved sets end.
    if (ways > 1) {
      ParallelTasks(threads, ways, [&](std::size_t k) {
        for (std::size_t q = first + m * k / ways; q < first + m * (k + 1) / ways; ++q) {
          at[k + 1] += count_of(q);
        }
      });
    }
    at[0] = written;
    for (std::size_t k = 0; k < ways; ++k) at[k + 1] += at[k];
    ParallelTasks(threads, ways, [&](std::size_t k) {
      std::uint64_t w = at[k];
      for (std::size_t q = first + m * k / ways; q < first + m * (k + 1) / ways; ++q) {
        const std::uint64_t b = start_[q] & kOffset, count = count_of(q);
        for (std::uint64_t i = 0; i < count; ++i) {
          std::uint32_t r;
          std::memcpy(&r, bytes + 4 * (b + i), 4);
          const auto narrow = static_cast<R>(r);
          std::memcpy(bytes + sizeof(R) * (w + i), &narrow, sizeof(R));
        }
        const std::uint64_t place = (start_[q] & kLone) | w;
        if (q == first + m * k / ways) {
          head[k] = place;
        } else {
          start_[q] = place;
        }
        w += count;
      }
      if (ways == 1) at[1] = w;
    });
    for (std::size_t k = 0; k < ways; ++k) {
      if (first + m * k / ways < first + m * (k + 1) / ways) start_[first + m * k / ways] = head[k];
    }
    written = at[ways];
  };
  std::size_t p = 0;
  if constexpr (sizeof(R) * 2 <= sizeof(std::uint32_t)) {
    // 2-byte ranks land below half their old byte offset: the sets ending in
    // (B, 2B] old places all land below the sources of all of them but the
    // first, so that one moves alone and the rest side by side; B doubles.
    const auto end_of = [&](std::size_t q) { return start_[q + 1] & kOffset; };
    std::uint64_t bound = 16 * std::uint64_t{grain};
    std::size_t last = 0;
    while (last < n && end_of(last) <= bound) ++last;
    move_all(0, last, 1);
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
      move_all(p, p + 1, 1);
      move_all(p + 1, last, PiecesFor(threads, last - p - 1, grain));
    }
  }
  move_all(p, n, 1);
  start_[n] = written;
  buffer_.ReleaseFrom(sizeof(R) * written);
}

template class RankedSets<std::uint16_t>;
template class RankedSets<std::uint32_t>;

}  // namespace itemsort
