// Each chunk checked against the kept sets before it: the file's runs, then those in memory.
#include "spill/chunked_filter.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "read/read.h"

namespace itemsort {

void AppendSet(ItemTable& to, ItemSpan set) {
  const std::size_t begin = to.items.size();
  if (!set.empty()) {
    to.items.push_back(set[0]);  // grows by half again, not by each set
    to.items.reserve(begin + set.size());
    to.items.resize_for_overwrite(begin + set.size());
    std::memcpy(to.items.data() + begin + 1, set.data() + 1, (set.size() - 1) * sizeof(Item));
  }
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

namespace {

// Whether some set of the table holds an item twice (its items are ascending).
bool HasRepeats(const ItemTable& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const ItemSpan set = table[i];
    if (std::adjacent_find(set.begin(), set.end()) != set.end()) return true;
  }
  return false;
}

}  // namespace

// The chunk's kept sets join those held; too many held go to the file.
void KeptSets::Hold(const ItemTable& chunk, const KeepFlags& keep) {
  AppendSets(held_, chunk, keep);
  for (std::size_t i = chunk.size(); i-- > 0;) {
    if (keep[i]) {
      last_kept_.assign(chunk[i].begin(), chunk[i].end());
      any_kept_ = true;
      break;
    }
  }
  if (TableBytes(held_) < held_bytes_) return;
  if (!file_) file_ = std::make_unique<TempFile>(directory_);
  RunWriter writer(*file_, buffer_bytes_);
  writer.AddTable(held_, {}, threads_);
  runs_.push_back(writer.EndRun());
  run_first_sizes_.push_back(held_[0].size());
  held_ = ItemTable();
}

// A set without repeated items is held by a set of its own size only when
// the two are identical, and identical sets are neighbours in the stream; a
// set with repeats (5 5 6) may be held by another set of its size (5 6 6).
// So a chunk whose smallest set has `smallest` items needs as containers the
// kept sets of more items (a prefix of every run) and the last set kept,
// which may equal the chunk's first; when the chunk holds a set with repeats,
// the kept sets of `smallest` items too.
KeepFlags KeptSets::Filter(const ItemTable& chunk) {
  KeepFlags keep(chunk.size(), 1);
  if (chunk.size() == 0) return keep;
  const std::size_t smallest = chunk[chunk.size() - 1].size();
  const std::size_t least = HasRepeats(chunk) ? smallest : smallest + 1;
  for (std::size_t r = 0; r < runs_.size() && run_first_sizes_[r] >= least; ++r) {
    ItemTable containers;
    RunCursor cursor(*file_, runs_[r], buffer_bytes_);
    while (cursor.Next() && cursor.current().size() >= least) {
      AppendSet(containers, cursor.current());
    }
    CheckAgainst(std::move(containers), chunk, keep);
  }
  ItemTable containers;
  for (std::size_t i = 0; i < held_.size() && held_[i].size() >= least; ++i) {
    AppendSet(containers, held_[i]);
  }
  if (any_kept_ && last_kept_.size() == smallest && least > smallest) {
    AppendSet(containers, last_kept_);
  }
  CheckAgainst(std::move(containers), chunk, keep);
  Hold(chunk, keep);
  return keep;
}

}  // namespace itemsort
