// Copying the sets in table order: one pass of scattered reads, in parallel slices.
#include "filter/internal/set_copy.h"

#include <algorithm>

#include "core/threads.h"

namespace itemsort {
namespace {

constexpr std::size_t kAhead = 16;  // sets

}  // namespace

SetCopy::SetCopy(const ItemTable& table, unsigned threads, std::size_t grain)
    : start_(table.size() + 1, 0) {
  const std::size_t n = table.size();
  for (std::size_t p = 0; p < n; ++p) start_[p + 1] = start_[p] + table[p].size();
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

}  // namespace itemsort
