// A chunk's open sets indexed once, so that the sets before it can stream past and close those they
// hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/item_table.h"
#include "filter/containment_filter.h"
#include "filter/item_numbers.h"

namespace itemsort {

/// The open sets of a chunk (those no set seen so far holds), each filed under
/// its rarest item: the one fewest of the chunk's sets hold. A container, any
/// set from before the chunk, then looks only at the sets filed under its own
/// items, and its items that no set of the chunk has cost one look in the
/// numbering. So the chunk is indexed once however many containers pass, and
/// the containers need no index of their own: they can be read as a stream.
class ChunkLookups {
  struct Filed {
    std::uint32_t position;      // in the chunk
    ItemNumbers::Number second;  // its second-rarest item, kNone for a set of one item
    ItemNumbers::Number third;   // and its third, or kNone, so that most tests end here
  };

 public:
  /// Indexes the sets of `chunk` whose flag in `open` is set, on at most
  /// `threads` threads in slices of at least `grain` sets (0: the default).
  /// `chunk` must outlive this.
  /// REQUIRES: one flag per set; every set ascending; fewer than 2^32 - 1 sets.
  ChunkLookups(const ItemTable& chunk, KeepFlags open, unsigned threads, std::size_t grain = 0);

  /// Passes containers past the chunk on one thread. Several probes may run at
  /// once, on threads of their own, against one ChunkLookups.
  class Probe {
   public:
    explicit Probe(ChunkLookups& lookups);

    /// Closes every open set that `container` holds: every distinct item of
    /// the set is in `container`, which has at least as many items.
    /// REQUIRES: `container`'s items ascending.
    void Pass(ItemSpan container);

   private:
    bool Marked(ItemNumbers::Number n) const noexcept { return (marks_[n >> 6] >> (n & 63)) & 1; }
    void Mark(ItemNumbers::Number n) noexcept { marks_[n >> 6] ^= std::uint64_t{1} << (n & 63); }
    bool HoldsRest(const Filed& f) const noexcept;

    ChunkLookups& lookups_;
    std::vector<std::uint64_t> marks_;       // a bit per numbered item: the container has it
    std::vector<ItemNumbers::Number> held_;  // the container's numbered items
    struct Group {
      ItemNumbers::Number item;
      std::uint32_t begin, end;  // of its sets in filed_
    };
    std::vector<Group> groups_;  // the container's items that sets are filed under
  };

  /// The flags after the containers passed: 1 for the sets still open.
  const KeepFlags& open() const noexcept { return open_; }

 private:
  bool IsOpen(std::uint32_t position) noexcept;
  void Close(std::uint32_t position) noexcept;
  // Each open set's distinct items as numbers, ascending, into `numbers_`.
  void NumberSets(unsigned threads, std::size_t slices);
  void FileSets(unsigned threads, std::size_t slices);

  const ItemTable& chunk_;
  KeepFlags open_;
  ItemNumbers items_;
  std::vector<std::uint64_t> start_;          // per set, where its numbers begin; one more
  std::vector<ItemNumbers::Number> numbers_;  // every open set's, in chunk order
  std::vector<std::uint32_t> group_start_;    // per item number, its first filed set; one more
  std::vector<Filed> filed_;                  // the open sets by rarest item
  std::vector<std::uint32_t> empty_;          // the open empty sets, held by any container
};

}  // namespace itemsort
