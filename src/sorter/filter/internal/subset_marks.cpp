// Marking a set's subsets: a walk down from its mask that stops at marked ones.
#include "filter/internal/subset_marks.h"

namespace itemsort {

void SubsetMarks::Add(std::uint32_t mask) {
  if (Marked(mask)) return;
  Mark(mask);
  to_visit_.push_back(mask);
  while (!to_visit_.empty()) {
    const std::uint32_t x = to_visit_.back();
    to_visit_.pop_back();
    for (std::uint32_t rest = x; rest != 0; rest &= rest - 1) {
      const std::uint32_t smaller = x & ~(rest & (0 - rest));  // one item fewer
      if (!Marked(smaller)) {
        Mark(smaller);
        to_visit_.push_back(smaller);
      }
    }
  }
}

}  // namespace itemsort
