// Cutting the merged order of sorted runs into ranges at sets of their marks,
// and merging and printing the ranges in parallel, in order.
#include "spill/parallel_merge.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "core/item_set.h"
#include "core/threads.h"
#include "spill/merge.h"
#include "write/decimal_format.h"

namespace itemsort {
namespace {

// A set of a run's marks where a range begins.
struct Splitter {
  std::size_t run;
  const RunMark* mark;
};

// The order of the merged stream made total: identical sets by run, then by
// place in their run, as the merge puts them.
bool GoesBefore(std::span<const StoredRun> runs, const Splitter& a, const Splitter& b) {
  const ItemSpan x = runs[a.run].marks.SetOf(*a.mark), y = runs[b.run].marks.SetOf(*b.mark);
  if (Precedes(x, y)) return true;
  if (Precedes(y, x)) return false;
  return a.run != b.run ? a.run < b.run : a.mark->ordinal < b.mark->ordinal;
}

std::vector<Splitter> MarksInOrder(std::span<const StoredRun> runs) {
  std::vector<Splitter> all;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (const RunMark& mark : runs[r].marks.marks) all.push_back({r, &mark});
  }
  std::sort(all.begin(), all.end(),
            [runs](const Splitter& a, const Splitter& b) { return GoesBefore(runs, a, b); });
  return all;
}

// The place in run `r` of the first set that does not go before `s`: found
// among the marks, then by decoding the sets between two of them.
RunPlace Locate(const TempFile& file, std::span<const StoredRun> runs, std::size_t r,
                const Splitter& s, std::size_t buffer_bytes) {
  const StoredRun& run = runs[r];
  if (r == s.run) return {run.offset + s.mark->offset, s.mark->ordinal};
  const ItemSpan key = runs[s.run].marks.SetOf(*s.mark);
  // A set identical to the key goes before it in an earlier run only.
  const auto before = [&](ItemSpan x) { return r < s.run ? !Precedes(key, x) : Precedes(x, key); };
  const std::vector<RunMark>& marks = run.marks.marks;
  const auto after = std::partition_point(
      marks.begin(), marks.end(), [&](const RunMark& m) { return before(run.marks.SetOf(m)); });
  RunPlace at{run.offset, 0};
  if (after != marks.begin()) at = {run.offset + after[-1].offset, after[-1].ordinal};
  const RunPlace to = after == marks.end() ? RunPlace{run.offset + run.bytes, run.sets}
                                           : RunPlace{run.offset + after->offset, after->ordinal};
  StoredRun stretch;
  stretch.offset = at.offset;
  stretch.bytes = to.offset - at.offset;
  stretch.sets = to.ordinal - at.ordinal;
  RunCursor cursor(file, stretch, buffer_bytes);
  while (cursor.Next() && before(cursor.current())) at = {cursor.offset(), at.ordinal + 1};
  return at;
}

// Hands the turn to write from range to range in order; a failure releases
// everyone who waits. Ranges are handed out in order, so the range whose
// turn it is always has a thread.
class Turns {
 public:
  bool Await(std::size_t k) {
    std::unique_lock<std::mutex> hold(lock_);
    turn_.wait(hold, [&] { return next_ == k || failed_; });
    return !failed_;
  }
  void Pass() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      ++next_;
    }
    turn_.notify_all();
  }
  void Fail() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      failed_ = true;
    }
    turn_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable turn_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

// The text of one range, growing as it needs.
class RangeText {
 public:
  /// Room for `bytes` more at end().
  char* Reserve(std::size_t bytes) {
    if (capacity_ - used_ < bytes) {
      const std::size_t capacity = std::max(2 * capacity_, used_ + bytes);
      auto grown = std::make_unique_for_overwrite<char[]>(capacity);
      if (used_ > 0) std::memcpy(grown.get(), text_.get(), used_);
      text_ = std::move(grown);
      capacity_ = capacity;
    }
    return text_.get() + used_;
  }
  void Ended(const char* end) noexcept { used_ = static_cast<std::size_t>(end - text_.get()); }
  std::size_t size() const noexcept { return used_; }
  void WriteTo(ByteSink& out) {
    out.Write(text_.get(), used_);
    used_ = 0;
  }

 private:
  std::unique_ptr<char[]> text_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// Merges range `k` into text and writes it in its turn.
void PrintRange(const TempFile& file, std::span<const StoredRun> runs,
                const std::vector<std::vector<RunPlace>>& places, std::size_t k,
                const DecimalFormat& format, const MergedPrintOptions& options, Turns& turns,
                ByteSink& out) {
  std::vector<StoredRun> stretches(runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    stretches[r].offset = places[k][r].offset;
    stretches[r].bytes = places[k + 1][r].offset - places[k][r].offset;
    stretches[r].sets = places[k + 1][r].ordinal - places[k][r].ordinal;
  }
  SetMerger merger(file, stretches, options.buffer_bytes);
  RangeText text;
  bool my_turn = false;
  while (merger.Next()) {
    const ItemSpan set = merger.current();
    char* end =
        format.Format(set, text.Reserve(kMaxItemChars * set.size() + 1 + DecimalFormat::kSlack));
    *end++ = '\n';
    text.Ended(end);
    if (text.size() < options.text_bytes) continue;
    if (!my_turn && !turns.Await(k)) return;
    my_turn = true;
    text.WriteTo(out);
  }
  if (!my_turn && !turns.Await(k)) return;
  text.WriteTo(out);
  turns.Pass();
}

DecimalFormat FormatFor(std::span<const StoredRun> runs) {
  Item low = 0, high = 0;
  std::uint64_t items = 0;
  for (const StoredRun& run : runs) {
    if (run.items == 0) continue;
    low = items == 0 ? run.low : std::min(low, run.low);
    high = items == 0 ? run.high : std::max(high, run.high);
    items += run.items;
  }
  return DecimalFormat(low, high, static_cast<std::size_t>(items));
}

}  // namespace

std::vector<std::vector<RunPlace>> CutIntoRanges(const TempFile& file,
                                                 std::span<const StoredRun> runs,
                                                 std::size_t ranges, unsigned threads,
                                                 std::size_t buffer_bytes) {
  assert(ranges >= 1 && "one range at least");
  const std::vector<Splitter> marks = MarksInOrder(runs);
  ranges = std::clamp<std::size_t>(ranges, 1, std::max<std::size_t>(marks.size(), 1));
  std::vector<std::vector<RunPlace>> places(ranges + 1, std::vector<RunPlace>(runs.size()));
  for (std::size_t r = 0; r < runs.size(); ++r) {
    places[0][r] = {runs[r].offset, 0};
    places[ranges][r] = {runs[r].offset + runs[r].bytes, runs[r].sets};
  }
  // Range k begins at the mark SliceBegin(marks, k, ranges): distinct for
  // distinct k, since there are no more ranges than marks.
  ParallelTasks(threads, ranges - 1, [&](std::size_t j) {
    const Splitter& s = marks[SliceBegin(marks.size(), j + 1, ranges)];
    for (std::size_t r = 0; r < runs.size(); ++r) {
      places[j + 1][r] = Locate(file, runs, r, s, buffer_bytes);
    }
  });
  return places;
}

void PrintMergedRuns(const TempFile& file, std::span<const StoredRun> runs,
                     const MergedPrintOptions& options, ByteSink& out) {
  std::uint64_t code_bytes = 0;
  for (const StoredRun& run : runs) code_bytes += run.bytes;
  const std::size_t by_size =
      static_cast<std::size_t>(code_bytes / std::max<std::size_t>(options.range_bytes, 1)) + 1;
  const std::size_t ranges = std::max<std::size_t>(by_size, std::size_t{4} * options.threads);
  const auto places = CutIntoRanges(file, runs, ranges, options.threads, options.buffer_bytes);
  const DecimalFormat format = FormatFor(runs);
  Turns turns;
  ParallelTasks(options.threads, places.size() - 1, [&](std::size_t k) {
    try {
      PrintRange(file, runs, places, k, format, options, turns, out);
    } catch (...) {
      turns.Fail();
      throw;
    }
  });
  out.Finish();
}

}  // namespace itemsort
