// Turning the copied sets into ranks in place: each set on its own, then all closed up.
#include "ranked_sets.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "threads.h"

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
  // moves past where it was, so nothing is overwritten before it is read.
  std::uint64_t written = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint64_t b = start_[p] & kOffset, e = start_[p + 1] & kOffset;
    std::uint32_t count = 0;
    if (start_[p] & kShrunk) {
      std::memcpy(&count, bytes + 4 * (e - 1), 4);
    } else {
      count = static_cast<std::uint32_t>(e - b);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t r;
      std::memcpy(&r, bytes + 4 * (b + i), 4);
      const auto narrow = static_cast<R>(r);
      std::memcpy(bytes + sizeof(R) * (written + i), &narrow, sizeof(R));
    }
    start_[p] = (start_[p] & kLone) | written;
    written += count;
  }
  start_[n] = written;
  buffer_.ReleaseFrom(sizeof(R) * written);
}

template class RankedSets<std::uint16_t>;
template class RankedSets<std::uint32_t>;

}  // namespace itemsort
