// The containment filter over a stream of ordered chunks, in bounded memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/item_table.h"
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
/// against itself: its kept sets are then final. The kept sets stay in memory
/// up to `held_bytes`; beyond that they go to a temporary file, and every
/// later chunk is checked against the file's runs one at a time, each read
/// only as far as its sets are larger than the chunk's smallest.
class KeptSets {
 public:
  KeptSets(ContainmentFilter filter, unsigned threads, std::size_t held_bytes,
           std::string directory, std::size_t buffer_bytes);

  /// The flags of `chunk`'s sets, and the kept ones join the kept sets.
  /// REQUIRES: `chunk` is in the tool's order and goes after every set before it.
  KeepFlags Filter(const ItemTable& chunk);

  /// The runs of kept sets written to the file so far.
  std::size_t runs_written() const noexcept { return runs_.size(); }

 private:
  void CheckAgainst(ItemTable containers, const ItemTable& chunk, KeepFlags& keep) const;
  void Hold(const ItemTable& chunk, const KeepFlags& keep);

  ContainmentFilter filter_;
  unsigned threads_;
  std::size_t held_bytes_;
  std::string directory_;
  std::size_t buffer_bytes_;
  ItemTable held_;
  std::unique_ptr<TempFile> file_;
  std::vector<StoredRun> runs_;
  std::vector<std::size_t> run_first_sizes_;  // the size of each run's first set
  std::vector<Item> last_kept_;               // the last set kept so far, if any is
  bool any_kept_ = false;
};

}  // namespace itemsort
