// One item set, the order of a collection of them, and the containment test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace itemsort {

using Item = std::int32_t;
using ItemSpan = std::span<const Item>;

/// The items of one input line, ascending, repeated items kept.
struct VectorWrapper {
  std::vector<Item> elements;
};

/// True when `a` goes before `b`: more items first; among sets of one size the
/// greater item at the first differing position first. Identical sets tie.
/// Only sizes and stored order matter, so the items need not be ascending.
inline bool Precedes(ItemSpan a, ItemSpan b) noexcept {
  if (a.size() != b.size()) return a.size() > b.size();
  // Descending lexicographic order: a goes first if b is lexicographically less.
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

inline bool operator<(const VectorWrapper& a, const VectorWrapper& b) noexcept {
  return Precedes(a.elements, b.elements);
}

/// True when every item of `a` occurs in `b` and `a` has no more items than `b`.
/// Both must be ascending; copies of one item in `a` all match one occurrence in
/// `b`, so {5, 5} is contained in {5, 6} but not in {5}.
inline bool ContainedIn(ItemSpan a, ItemSpan b) noexcept {
  if (a.size() > b.size()) return false;
  std::size_t k = 0;
  for (Item x : a) {
    while (k < b.size() && b[k] < x) ++k;
    if (k == b.size() || b[k] > x) return false;
    // The cursor stays on the match, so a repeated x matches it again.
  }
  return true;
}

}  // namespace itemsort
