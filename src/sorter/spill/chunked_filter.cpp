// Each chunk checked against the kept sets before it: the file's runs, then those in memory.
#include "spill/chunked_filter.h"

#include <cassert>
#include <utility>

#include "read/read.h"

namespace itemsort {

void AppendSet(ItemTable& to, ItemSpan set) {
  const std::size_t begin = to.items.size();
  for (const Item x : set) to.items.push_back(x);  // grows by half again, not by each set
  to.AddSet(begin);
}

void AppendSets(ItemTable& to, const ItemTable& from, const KeepFlags& keep) {
  assert((keep.empty() || keep.size() == from.size()) && "one flag per set");
  std::size_t items = to.items.size(), sets = to.sets.size();
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (!keep.empty() && !keep[i]) continue;
    items += from[i].size();
    ++sets;
  }
  to.items.reserve(items);
  to.sets.reserve(sets);
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (keep.empty() || keep[i]) AppendSet(to, from[i]);
  }
}

KeptSets::KeptSets(ContainmentFilter filter, unsigned threads, std::size_t held_bytes,
                   std::string directory, std::size_t buffer_bytes)
    : filter_(filter),
      threads_(threads),
      held_bytes_(held_bytes),
      directory_(std::move(directory)),
      buffer_bytes_(buffer_bytes) {}

// Clears the flag of every set of `chunk` still kept that a set of
// `containers` or an earlier kept set of the chunk holds.
void KeptSets::CheckAgainst(ItemTable containers, const ItemTable& chunk, KeepFlags& keep) const {
  const std::size_t settled = containers.size();
  AppendSets(containers, chunk, keep);
  FilterOptions options;
  options.threads = threads_;
  options.settled = settled;
  const KeepFlags flags = filter_(containers, ItemRange(containers), options);
  std::size_t at = settled;
  for (std::uint8_t& k : keep) {
    if (k) k = flags[at++];
  }
}

// The chunk's kept sets join those held; too many held go to the file.
void KeptSets::Hold(const ItemTable& chunk, const KeepFlags& keep) {
  AppendSets(held_, chunk, keep);
  if (TableBytes(held_) < held_bytes_) return;
  if (!file_) file_ = std::make_unique<TempFile>(directory_);
  RunWriter writer(*file_, buffer_bytes_);
  writer.AddTable(held_, {});
  runs_.push_back(writer.EndRun());
  held_ = ItemTable();
}

KeepFlags KeptSets::Filter(const ItemTable& chunk) {
  KeepFlags keep(chunk.size(), 1);
  for (const StoredRun& run : runs_) {
    ItemTable containers;
    RunCursor cursor(*file_, run, buffer_bytes_);
    while (cursor.Next()) AppendSet(containers, cursor.current());
    CheckAgainst(std::move(containers), chunk, keep);
  }
  ItemTable held;
  AppendSets(held, held_, {});
  CheckAgainst(std::move(held), chunk, keep);
  Hold(chunk, keep);
  return keep;
}

}  // namespace itemsort
