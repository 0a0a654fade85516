// Copying the sets in table order: one pass of scattered reads, in parallel slices.
#include "filter/internal/set_copy.h"

#include <algorithm>

#include "core/threads.h"

namespace itemsort {

SetCopy::SetCopy(const ItemTable& table, unsigned threads, std::size_t grain)
    : start_(table.size() + 1, 0) {
  const std::size_t n = table.size();
  for (std::size_t p = 0; p < n; ++p) start_[p + 1] = start_[p] + table[p].size();
  buffer_ = BigBuffer(start_[n] * sizeof(Item));
  Item* const out = reinterpret_cast<Item*>(buffer_.data());
  ForEachSlice(threads, n, SlicesFor(threads, n, grain),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                 for (std::size_t p = begin; p < end; ++p) {
                   const ItemSpan set = table[p];
                   std::copy(set.begin(), set.end(), out + start_[p]);
                 }
               });
}

}  // namespace itemsort
