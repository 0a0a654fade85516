// The tool's order and maximal-set filter as a C++ library: item sets in, positions or sets out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace itemsort {

/// A collection of item sets in compressed-row form: set i is
/// items[offsets[i], offsets[i + 1]), so n sets take n + 1 offsets. The sets
/// may come in any order and their items unsorted, with repeats; an empty set
/// is two equal offsets. The offsets must start at 0 or later, never
/// decrease, and end at items.size() or before: the view may be a window of a
/// larger array. The caller keeps both arrays alive during a call.
struct SetsView {
  std::span<const std::int32_t> items;
  std::span<const std::int64_t> offsets;

  /// The number of sets (0 for no offsets at all).
  std::size_t size() const noexcept { return offsets.empty() ? 0 : offsets.size() - 1; }
};

/// Item sets that a call returns, in the same compressed-row form: offsets
/// start at 0 and end at items.size(); each set's items are ascending.
struct ItemSets {
  std::vector<std::int32_t> items;
  std::vector<std::int64_t> offsets{0};

  std::size_t size() const noexcept { return offsets.size() - 1; }
  std::span<const std::int32_t> operator[](std::size_t i) const noexcept {
    return std::span<const std::int32_t>(items).subspan(
        static_cast<std::size_t>(offsets[i]),
        static_cast<std::size_t>(offsets[i + 1] - offsets[i]));
  }
  SetsView view() const noexcept { return {items, offsets}; }
};

/// The thread count every call takes when given 0: the CPUs this process may
/// run on, as the tool's default. (The tool's ITEMSORT_THREADS is not read.)
/// Any other count is capped at a small multiple of those CPUs.
unsigned DefaultThreads() noexcept;

/// Throws std::invalid_argument, naming the first bad position, unless the
/// offsets of `sets` are well formed: at least one, the first at 0 or more,
/// none below the one before it, the last at most items.size(). Every call
/// below checks this first.
void CheckOffsets(SetsView sets);

/// The positions of `sets` in the tool's order: larger sets first, sets of one
/// size in descending lexicographic order of their ascending items. Repeated
/// items count, so {5, 5} is a set of two items. The order is stable:
/// identical sets keep their input order, and empty sets come last.
///
/// Throws std::invalid_argument, naming the position, when the offsets are
/// malformed (none at all, one below 0 or below the one before it, or the last
/// one past the items); std::bad_alloc when memory runs out. `sets` is never
/// changed.
std::vector<std::int64_t> SortedPositions(SetsView sets, unsigned threads = 0);

/// The positions of the maximal sets, in the tool's order: every set contained
/// in an earlier set of that order is dropped (containment counts repeats:
/// {5, 5} lies in {5, 6}, not in {5}), and of identical sets only the first
/// in the input is kept. An empty set is kept only when every set is empty,
/// and then only the first. Throws as SortedPositions does.
std::vector<std::int64_t> MaximalPositions(SetsView sets, unsigned threads = 0);

/// The sets themselves, items ascending, in the tool's order: what the tool
/// prints for the same sets, one per line. Throws as SortedPositions does.
ItemSets SortedSets(SetsView sets, unsigned threads = 0);

/// The maximal sets themselves, items ascending, in the tool's order: what
/// the tool prints with -c. Throws as SortedPositions does.
ItemSets MaximalSets(SetsView sets, unsigned threads = 0);

}  // namespace itemsort
