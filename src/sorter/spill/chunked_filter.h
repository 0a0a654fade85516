// The containment filter over a stream of ordered chunks, in bounded memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/item_table.h"
#include "filter/chunk_lookups.h"
#include "filter/containment_filter.h"
#include "spill/run_file.h"
#include "spill/temp_file.h"

namespace itemsort {

/// Appends `set` to the end of `to`.
void AppendSet(ItemTable& to, ItemSpan set);

/// Appends the sets of `from` whose flag in `keep` is set (all when `keep`
/// is empty) to the end of `to`, in order.
void AppendSets(ItemTable& to, const ItemTable& from, const KeepFlags& keep);

/// The sets kept so far from a stream in the tool's order. In that order a
/// set can only be held by a set before it, and containment is transitive, so
/// each new chunk needs checking only against the sets kept before it and
/// against itself: its kept sets are then final. The chunk is indexed once
/// (ChunkLookups) and the kept sets stream past it, so they take no memory of
/// their own beyond a reader's buffer per thread. They stay in memory up to
/// `held_bytes`; beyond that they go to a temporary file in stretches, each
/// read by one thread and only as far as its sets are larger than the chunk's
/// smallest.
class KeptSets {
 public:
  /// `grain` is the least sets of a parallel slice (a test seam; the filter's
  /// too).
  KeptSets(ContainmentFilter filter, unsigned threads, std::size_t grain, std::size_t held_bytes,
           std::string directory, std::size_t buffer_bytes);

  /// The flags of `chunk`'s sets, and the kept ones join the kept sets.
  /// REQUIRES: `chunk` is in the tool's order and goes after every set before
  /// it; fewer than 2^32 - 1 sets.
  KeepFlags Filter(const ItemTable& chunk);

  /// The stretches of kept sets written to the file so far.
  std::size_t stretches_written() const noexcept { return stretches_.size(); }

 private:
  // Passes every kept set of at least `least` items past `lookups`.
  void PassKept(ChunkLookups& lookups, std::size_t least);
  void Hold(const ItemTable& chunk, const KeepFlags& keep);
  void WriteStretches(const ItemTable& table, const KeepFlags& keep);

  ContainmentFilter filter_;
  unsigned threads_;
  std::size_t grain_;
  std::size_t held_bytes_;
  std::string directory_;
  std::size_t buffer_bytes_;
  ItemTable held_;
  std::unique_ptr<TempFile> file_;
  std::vector<StoredRun> stretches_;
  std::vector<std::size_t> first_sizes_;  // the size of each stretch's first set
  std::vector<Item> last_kept_;           // the last set kept so far, if any is
  bool any_kept_ = false;
};

}  // namespace itemsort
