// The plain containment filter: every kept set tested against every later set. Quadratic,
// and so simple that the fast filter is checked against it.
#include <algorithm>
#include <cassert>

#include "filter/containment_filter.h"

namespace itemsort {

KeepFlags PlainContainmentFilter(const ItemTable& ordered, ItemBounds /*range*/,
                                 const FilterOptions& options) {
  const std::size_t n = ordered.size();
  assert(options.settled <= n && "more settled sets than the table holds");
  KeepFlags keep(n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!keep[i]) continue;
    const ItemSpan container = ordered[i];
    for (std::size_t j = std::max(i + 1, options.settled); j < n; ++j) {
      if (keep[j] && ContainedIn(ordered[j], container)) keep[j] = 0;
    }
  }
  return keep;
}

}  // namespace itemsort
