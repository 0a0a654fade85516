// Reading into sorted runs, merging them down, and printing the merged stream in chunks.
#include "spill/bounded_sort.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cassert>
#include <memory>
#include <string>
#include <utility>

#include "order/order.h"
#include "spill/chunked_filter.h"
#include "spill/merge.h"
#include "spill/parallel_merge.h"
#include "spill/run_file.h"
#include "spill/temp_file.h"
#include "write/write.h"

namespace itemsort {
namespace {

// Under -c a chunk's positions are 32-bit in its index.
constexpr std::size_t kMostChunkSets = (std::size_t{1} << 32) - 2;

// Orders (and under -c filters) one table and writes it as a run.
StoredRun WriteRun(ItemTable& table, const StageOptions& stages, RunWriter& writer) {
  const auto range = ItemRange(table);
  OrderSets(table, range, stages.threads, stages.grains);
  KeepFlags keep;
  if (stages.filter) {
    FilterOptions options;
    options.threads = stages.threads;
    keep = stages.filter(table, range, options);
  }
  writer.AddTable(table, keep, stages.threads);
  return writer.EndRun();
}

RunSet WriteSortedRuns(LineReader& reader, ItemTable table, const StageOptions& stages,
                       const SpillPlan& plan, ProgressLine& progress) {
  RunSet set{std::make_unique<TempFile>(plan.directory), {}};
  RunWriter writer(*set.file, plan.buffer_bytes);
  // Only the plain path's last merge uses the runs' marks: runs that a pass
  // will merge again need none.
  const std::size_t marked = stages.filter ? 0 : std::max(plan.fan_in, plan.last_fan_in);
  for (;;) {
    set.runs.push_back(WriteRun(table, stages, writer));
    if (set.runs.size() > marked) {
      for (StoredRun& run : set.runs) run.marks = RunMarks();
    }
    progress.Note("reading", {reader.BytesRead(), set.runs.size(), 0});
    if (reader.Finished()) return set;
    table = ItemTable();
    reader.ReadInto(table, plan.run_bytes);
  }
}

// Prints every set of `sets`; a string in between, since the printer ends
// the sink it is given.
void PrintSets(const ItemTable& sets, const StageOptions& stages, ByteSink& out) {
  std::string text;
  ByteSink block(text);
  WriteSets(sets, {}, ItemRange(sets), block, stages.threads, stages.grains);
  out.Write(text.data(), text.size());
}

// Prints the kept sets of a filtered chunk a piece at a time, so that the
// text beside the chunk stays a fraction of it.
void PrintFilteredChunk(const ItemTable& chunk, KeptSets& kept, const StageOptions& stages,
                        ByteSink& out) {
  const KeepFlags keep = kept.Filter(chunk);
  const std::size_t piece_bytes = std::max<std::size_t>(TableBytes(chunk) / 8, 1);
  ItemTable piece;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    if (keep[i]) AppendSet(piece, chunk[i]);
    if (piece.size() > 0 && (TableBytes(piece) >= piece_bytes || i + 1 == chunk.size())) {
      PrintSets(piece, stages, out);
      piece = ItemTable();
    }
  }
}

// Under the filter the merged stream is cut into chunks, each checked
// against the sets kept before it.
void PrintMergedFiltered(const RunSet& set, const StageOptions& stages, const SpillPlan& plan,
                         ByteSink& out) {
  KeptSets kept(stages.filter, stages.threads, stages.grains.order_sets, plan.held_bytes,
                plan.directory, plan.buffer_bytes);
  SetMerger merger(*set.file, set.runs, plan.buffer_bytes);
  ItemTable chunk;
  for (bool more = merger.Next(); more; more = merger.Next()) {
    AppendSet(chunk, merger.current());
    if (TableBytes(chunk) >= plan.chunk_bytes || chunk.size() == kMostChunkSets) {
      PrintFilteredChunk(chunk, kept, stages, out);
      chunk = ItemTable();
    }
  }
  if (chunk.size() > 0) PrintFilteredChunk(chunk, kept, stages, out);
  out.Finish();
}

// Without the filter every thread merges and prints ranges of the order on
// its own. The chunk's share of the budget holds what the threads have in
// flight: each range's text, and a cursor's buffer for every run.
void PrintMergedPlain(const RunSet& set, const StageOptions& stages, const SpillPlan& plan,
                      ByteSink& out) {
  const unsigned threads = std::max(stages.threads, 1u);
  const std::size_t per_thread = std::max<std::size_t>(plan.chunk_bytes / threads, 1);
  MergedPrintOptions options;
  options.threads = threads;
  options.text_bytes = std::max<std::size_t>(per_thread / 2, 1);
  // A range's code prints as about three times as much text.
  options.range_bytes = std::max<std::size_t>(per_thread / 8, 1);
  const std::size_t runs = std::max<std::size_t>(set.runs.size(), 1);
  options.buffer_bytes =
      std::min(plan.buffer_bytes, std::max<std::size_t>(per_thread / (2 * runs), 4096));
  PrintMergedRuns(*set.file, set.runs, options, out);
}

}  // namespace

SpillPlan PlanForBudget(std::uint64_t budget, bool filtering) {
  SpillPlan plan;
  const auto share = [budget](std::uint64_t part) {
    return static_cast<std::size_t>(std::max<std::uint64_t>(budget / part, 1));
  };
  // The in-memory stages peak at about twice the table (order's codes, the
  // printed text) and the filter at about two and a half times. Under -c
  // the last stage holds a chunk with the filter's memory on it, then the
  // chunk's index (about the chunk's size again), beside the kept sets held
  // in memory; the kept sets on the file only pass through the readers'
  // buffers, so the chunk takes most of the budget (two fifths: with the
  // filter's two and a half times that, the peak stays at the budget): the
  // fewer chunks, the fewer passes over the kept sets.
  plan.run_bytes = share(3);
  plan.chunk_bytes = filtering ? share(5) * 2 : share(4);
  plan.held_bytes = share(16);
  plan.buffer_bytes =
      std::clamp<std::size_t>(share(256), std::size_t{64} << 10, std::size_t{1} << 20);
  // The last merge of a plain run prints on every thread, each with a
  // cursor per run, so it takes as many runs as buffers of a few KB in the
  // chunk's share allow: up to a hundred or so runs need no pass of their own.
  if (!filtering)
    plan.last_fan_in = std::clamp<std::size_t>(share(std::uint64_t{1} << 20), 16, 128);
  plan.directory = TempDirectory();
  return plan;
}

void SortInRuns(LineReader& reader, ItemTable first, const StageOptions& stages,
                const SpillPlan& plan, ProgressLine& progress, ByteSink& out) {
  assert(plan.fan_in >= 2 && "a merge takes two runs at least");
#if defined(__GLIBC__)
  // glibc raises its mmap threshold to the largest block freed, so the
  // tables freed run after run would stay in the threads' heaps and the
  // resident size would grow to twice the budget; a fixed threshold hands
  // large blocks back.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  RunSet set = WriteSortedRuns(reader, std::move(first), stages, plan, progress);
  const std::uint64_t bytes_read = reader.BytesRead(), runs = set.runs.size();
  set = MergeDown(
      std::move(set), plan.fan_in, plan.buffer_bytes,
      [&](std::size_t merged) {
        progress.Note("merging", {bytes_read, runs, merged});
      },
      stages.filter ? 0 : plan.last_fan_in);
  progress.Note("printing", {bytes_read, runs, runs});
  if (stages.filter) {
    PrintMergedFiltered(set, stages, plan, out);
  } else {
    PrintMergedPlain(set, stages, plan, out);
  }
  progress.End();
}

}  // namespace itemsort
