// Finding the maximal sets of a family closed under subsets exactly, without hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filter/internal/set_copy.h"

namespace itemsort {

/// Settles every lookup of a family closed under subsets (every subset of a
/// member a member) in one pass per size class, and returns true; returns
/// false, leaving `keep` as it was, when the table is no such family.
///
/// In such a family a set is held by another exactly when a set of one item
/// more holds it, and every set's prefix (the set less its last item) is a
/// member: the family is a trie, a set being its prefix's child by its last
/// item. A set's subsets less one item are then found, each exactly, from
/// its prefix's: the set less item i is the child, by the set's last item,
/// of the prefix less item i. On true every set of the first class and every
/// set no set of one item more holds has flag 1, every other set flag 0.
/// The table qualifies when every set after the first class is a lookup
/// without repeats (flag 2) and non-empty but for empty sets at the end
/// (flag 0), the smallest sets have one item, and each set's prefix and its
/// subsets less one item are all in the table.
/// REQUIRES: `copy` in the tool's order; `class_begin` the first position of
/// each size class, ascending, starting at 0; keep.size() == copy.size().
bool SettleClosedFamily(const SetCopy& copy, std::span<const std::uint32_t> class_begin,
                        std::span<std::uint8_t> keep, unsigned threads, std::size_t grain);

}  // namespace itemsort
