// Each chunk indexed once and checked against the kept sets before it, streamed past it.
#include "spill/chunked_filter.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "core/threads.h"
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

KeptSets::KeptSets(ContainmentFilter filter, unsigned threads, std::size_t grain,
                   std::size_t held_bytes, std::string directory, std::size_t buffer_bytes)
    : filter_(filter),
      threads_(std::max(threads, 1u)),
      grain_(std::max<std::size_t>(grain, 1)),
      held_bytes_(held_bytes),
      directory_(std::move(directory)),
      buffer_bytes_(buffer_bytes) {}

namespace {

// Whether some set of the table holds an item twice (its items are ascending).
bool HasRepeats(const ItemTable& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const ItemSpan set = table[i];
    if (std::adjacent_find(set.begin(), set.end()) != set.end()) return true;
  }
  return false;
}

// Probes for the tasks of one pass, each handed to one task at a time, so
// that the threads' marks are cleared once, not once per task.
class ProbePool {
 public:
  explicit ProbePool(ChunkLookups& lookups) : lookups_(lookups) {}
  std::unique_ptr<ChunkLookups::Probe> Take() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (free_.empty()) return std::make_unique<ChunkLookups::Probe>(lookups_);
    std::unique_ptr<ChunkLookups::Probe> probe = std::move(free_.back());
    free_.pop_back();
    return probe;
  }
  void Give(std::unique_ptr<ChunkLookups::Probe> probe) {
    const std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(std::move(probe));
  }

 private:
  ChunkLookups& lookups_;
  std::mutex lock_;
  std::vector<std::unique_ptr<ChunkLookups::Probe>> free_;
};

}  // namespace

// The tasks: the file's stretches whose first set is large enough, then
// slices of the held sets that are.
void KeptSets::PassKept(ChunkLookups& lookups, std::size_t least) {
  std::vector<std::size_t> stretches;
  for (std::size_t r = 0; r < stretches_.size(); ++r) {
    if (first_sizes_[r] >= least) stretches.push_back(r);
  }
  std::size_t held = 0;  // held_[0, held) are large enough: sizes descend
  while (held < held_.size() && held_[held].size() >= least) ++held;
  const std::size_t slices = held ? SlicesFor(threads_, held, grain_) : 0;
  ProbePool pool(lookups);
  ParallelTasks(threads_, stretches.size() + slices, [&](std::size_t t) {
    std::unique_ptr<ChunkLookups::Probe> probe = pool.Take();
    if (t < stretches.size()) {
      RunCursor cursor(*file_, stretches_[stretches[t]], buffer_bytes_);
      while (cursor.Next() && cursor.current().size() >= least) probe->Pass(cursor.current());
    } else {
      const std::size_t k = t - stretches.size();
      for (std::size_t i = SliceBegin(held, k, slices); i < SliceBegin(held, k + 1, slices); ++i) {
        probe->Pass(held_[i]);
      }
    }
    pool.Give(std::move(probe));
  });
}

// The chunk's kept sets join those held; when that makes too many, those
// held and the chunk's go to the file, the chunk's read from the chunk itself.
void KeptSets::Hold(const ItemTable& chunk, const KeepFlags& keep) {
  std::size_t bytes = TableBytes(held_);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    if (keep[i]) bytes += chunk[i].size() * sizeof(Item) + sizeof(Extent);
  }
  for (std::size_t i = chunk.size(); i-- > 0;) {
    if (keep[i]) {
      last_kept_.assign(chunk[i].begin(), chunk[i].end());
      any_kept_ = true;
      break;
    }
  }
  if (bytes < held_bytes_) {
    AppendSets(held_, chunk, keep);
    return;
  }
  WriteStretches(held_, {});
  held_ = ItemTable();
  WriteStretches(chunk, keep);
}

// The sets of `table` whose flag in `keep` is set (all when it is empty) to
// the file in stretches, so that several threads can read them back at once;
// the stretches are coded in parallel.
void KeptSets::WriteStretches(const ItemTable& table, const KeepFlags& keep) {
  const std::size_t n = table.size(), slices = SlicesFor(threads_, n, grain_);
  std::vector<std::string> coded(slices);
  std::vector<std::size_t> sets(slices, 0), first_size(slices, 0);
  ParallelTasks(threads_, slices, [&](std::size_t k) {
    for (std::size_t i = SliceBegin(n, k, slices); i < SliceBegin(n, k + 1, slices); ++i) {
      if (!keep.empty() && !keep[i]) continue;
      if (sets[k]++ == 0) first_size[k] = table[i].size();
      CodeSet(table[i], coded[k]);
    }
  });
  for (std::size_t k = 0; k < slices; ++k) {
    if (sets[k] == 0) continue;
    if (!file_) file_ = std::make_unique<TempFile>(directory_);
    StoredRun stretch;
    stretch.offset = file_->size();
    stretch.bytes = coded[k].size();
    stretch.sets = sets[k];
    stretches_.push_back(std::move(stretch));
    first_sizes_.push_back(first_size[k]);
    file_->Append(coded[k].data(), coded[k].size());
    coded[k] = std::string();
  }
}

// A set without repeated items is held by a set of its own size only when
// the two are identical, and identical sets are neighbours in the stream; a
// set with repeats (5 5 6) may be held by another set of its size (5 6 6).
// So a chunk whose smallest set has `smallest` items needs as containers the
// kept sets of more items (a prefix of every stretch) and the last set kept,
// which may equal the chunk's first; when the chunk holds a set with repeats,
// the kept sets of `smallest` items too.
KeepFlags KeptSets::Filter(const ItemTable& chunk) {
  if (chunk.size() == 0) return {};
  FilterOptions options;
  options.threads = threads_;
  options.grain = grain_;
  KeepFlags keep = filter_(chunk, ItemRange(chunk), options);
  if (any_kept_) {
    const std::size_t smallest = chunk[chunk.size() - 1].size();
    const std::size_t least = HasRepeats(chunk) ? smallest : smallest + 1;
    ChunkLookups lookups(chunk, std::move(keep), threads_, grain_);
    PassKept(lookups, least);
    if (last_kept_.size() == smallest && least > smallest) {
      ChunkLookups::Probe(lookups).Pass(last_kept_);
    }
    keep = lookups.open();
  }
  Hold(chunk, keep);
  return keep;
}

}  // namespace itemsort
