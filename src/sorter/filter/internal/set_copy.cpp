// Copying the sets in table order: one pass of scattered reads, in parallel slices.
#include "filter/internal/set_copy.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/threads.h"

namespace itemsort {
namespace {

constexpr std::size_t kAhead = 16;  // sets

}  // namespace

SetCopy::SetCopy(const ItemTable& table, unsigned threads, std::size_t grain)
    : start_(table.size() + 1, 0) {
  const std::size_t n = table.size();
  const Item* const base = n > 0 ? table[0].data() : nullptr;
  // The starts in parallel: each slice's item count, then each set's start
  // from its slice's. One slice needs no counts in advance.
  const std::size_t slices = SlicesFor(threads, n, grain);
  std::vector<std::uint64_t> before(slices + 1, 0);
  if (slices > 1) {
    ForEachSlice(threads, n, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
      std::uint64_t items = 0;
      for (std::size_t p = begin; p < end; ++p) items += table[p].size();
      before[k + 1] = items;
    });
    for (std::size_t k = 0; k < slices; ++k) before[k + 1] += before[k];
  }
  std::atomic<bool> in_order{true};
  ForEachSlice(threads, n, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
    std::uint64_t at = before[k];
    bool here = true;
    for (std::size_t p = begin; p < end; ++p) {
      const ItemSpan set = table[p];
      here &= set.data() == base + at;
      at += set.size();
      start_[p + 1] = at;
    }
    if (!here) in_order.store(false, std::memory_order_relaxed);
  });
  if (in_order) {
    in_table_ = base;
    return;
  }
  buffer_ = BigBuffer(start_[n] * sizeof(Item));
  Item* const out = reinterpret_cast<Item*>(buffer_.data());
  ForEachSlice(threads, n, SlicesFor(threads, n, grain),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                 for (std::size_t p = begin; p < end; ++p) {
                   // The table's sets lie scattered: the reads of the sets
                   // a few ahead overlap with this one's.
                   if (p + kAhead < end) __builtin_prefetch(table[p + kAhead].data());
                   const ItemSpan set = table[p];
                   Item* const to = out + start_[p];
                   // A plain loop: most sets are short, and a call to move memory costs more.
                   for (std::size_t j = 0; j < set.size(); ++j) to[j] = set[j];
                 }
               });
}

void SetCopy::Own(unsigned threads, std::size_t grain) {
  if (!in_table_) return;
  const std::size_t items = start_.back();
  buffer_ = BigBuffer(items * sizeof(Item));
  Item* const out = reinterpret_cast<Item*>(buffer_.data());
  // Cut by items, into as many slices as the sets would take.
  ForEachSlice(threads, items, SlicesFor(threads, size(), grain),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                 std::memcpy(out + begin, in_table_ + begin, (end - begin) * sizeof(Item));
               });
  in_table_ = nullptr;
}

}  // namespace itemsort
