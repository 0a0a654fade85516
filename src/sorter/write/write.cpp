// Printing an ordered table: consecutive sets are cut into blocks of bounded
// text, formatted in parallel into buffers of their own, and written out in
// order, each block in one write that ends at a line boundary.
#include "write/write.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads.h"
#include "write/decimal_format.h"

namespace itemsort {
namespace {

// The text of one write: a run of whole sets [first, end), or, for a set too
// long for one block, a part of it, its items [from, to), the last part ending
// the line.
struct OutputBlock {
  std::size_t first, end;
  std::size_t from = 0, to = 0;
  bool part = false, ends_line = true;
};

// Cuts the kept sets of [begin, end) into blocks of at most `bytes`
// characters of text, by the widest text each item could take, onto `blocks`.
void CutIntoBlocks(const ItemTable& table, std::span<const std::uint8_t> keep, std::size_t bytes,
                   std::size_t begin, std::size_t end, std::vector<OutputBlock>& blocks) {
  const std::size_t per_part = std::max<std::size_t>(1, (bytes - 1) / kMaxItemChars);
  std::size_t first = begin, used = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (!keep.empty() && !keep[i]) continue;
    const std::size_t size = static_cast<std::size_t>(table.SizeOf(table.sets[i]));
    const std::size_t need = kMaxItemChars * size + 1;
    if (need > bytes - used && used != 0) {
      blocks.push_back({first, i});
      used = 0;
    }
    if (used == 0) first = i;
    if (need <= bytes) {
      used += need;
      continue;
    }
    for (std::size_t from = 0; from < size; from += per_part) {
      const std::size_t to = std::min(size, from + per_part);
      blocks.push_back({i, i + 1, from, to, true, to == size});
    }
  }
  if (used != 0) blocks.push_back({first, end});
}

// The blocks of the whole table. Blocks never cross a slice's end, so the
// slices are cut on their threads at once: the cut reads every extent, which
// on one thread took a fifth of the writing on eight.
std::vector<OutputBlock> CutIntoBlocks(const ItemTable& table, std::span<const std::uint8_t> keep,
                                       std::size_t bytes, unsigned threads, std::size_t grain) {
  const std::size_t slices = SlicesFor(threads, table.size(), grain);
  std::vector<std::vector<OutputBlock>> cut(slices);
  ForEachSlice(threads, table.size(), slices,
               [&](std::size_t k, std::size_t begin, std::size_t end) {
                 CutIntoBlocks(table, keep, bytes, begin, end, cut[k]);
               });
  std::vector<OutputBlock> blocks = std::move(cut[0]);
  for (std::size_t k = 1; k < slices; ++k)
    blocks.insert(blocks.end(), cut[k].begin(), cut[k].end());
  return blocks;
}

// Formats one block at `out`; returns the end of its text.
char* FormatBlock(const ItemTable& table, std::span<const std::uint8_t> keep,
                  const DecimalFormat& format, const OutputBlock& block, char* out) {
  if (block.part) {
    out = format.Format(table[block.first].subspan(block.from, block.to - block.from), out);
    if (block.ends_line) *out++ = '\n';
    return out;
  }
  constexpr std::size_t kAhead = 8;  // items are scattered after the ordering
  const Item* const items = table.items.data();
  for (std::size_t i = block.first; i < block.end; ++i) {
    if (i + kAhead < block.end) __builtin_prefetch(items + table.sets[i + kAhead].begin());
    if (!keep.empty() && !keep[i]) continue;
    out = format.Format(table[i], out);
    *out++ = '\n';
  }
  return out;
}

// Hands the blocks' buffers to the sink in the blocks' order, whichever
// thread finishes first; a failure releases everyone who waits. Blocks are
// handed out in order, so those in flight are fewer than the workers and
// consecutive: each waits on a signal of its own, and only the next is woken.
class InOrder {
 public:
  explicit InOrder(std::size_t workers)
      : workers_(std::max<std::size_t>(workers, 1)),
        turn_(std::make_unique<std::condition_variable[]>(workers_)) {}

  /// Waits for block `k`'s turn; false when the run has failed meanwhile.
  bool WaitFor(std::size_t k) {
    std::unique_lock<std::mutex> hold(lock_);
    turn_[k % workers_].wait(hold, [&] { return next_ == k || failed_; });
    return !failed_;
  }
  void Done() {
    std::size_t next;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      next = ++next_;
    }
    turn_[next % workers_].notify_one();
  }
  void Fail() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      failed_ = true;
    }
    for (std::size_t w = 0; w < workers_; ++w) turn_[w].notify_all();
  }

  /// A buffer for one block: a spare one, or a new one.
  std::unique_ptr<char[]> Take(std::size_t size) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (!spare_.empty()) {
        auto buffer = std::move(spare_.back());
        spare_.pop_back();
        return buffer;
      }
    }
    return std::make_unique_for_overwrite<char[]>(size);
  }
  void Give(std::unique_ptr<char[]> buffer) {
    const std::lock_guard<std::mutex> hold(lock_);
    spare_.push_back(std::move(buffer));
  }

 private:
  const std::size_t workers_;
  std::mutex lock_;
  std::unique_ptr<std::condition_variable[]> turn_;
  std::size_t next_ = 0;
  bool failed_ = false;
  std::vector<std::unique_ptr<char[]>> spare_;
};

// `count` newlines, in writes of at most `bytes`.
void WriteEmptyLines(std::uint64_t count, std::size_t bytes, ByteSink& sink) {
  if (count == 0) return;
  const std::string newlines(static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes)), '\n');
  for (; count != 0; count -= std::min<std::uint64_t>(count, newlines.size())) {
    sink.Write(newlines.data(),
               static_cast<std::size_t>(std::min<std::uint64_t>(count, newlines.size())));
  }
}

}  // namespace

void WriteSets(const ItemTable& table, std::span<const std::uint8_t> keep,
               std::pair<Item, Item> range, ByteSink& sink, unsigned threads, const Grains& grains,
               std::uint64_t empty_lines) {
  assert((keep.empty() || keep.size() == table.size()) && "one keep flag per set");
  const DecimalFormat format(range.first, range.second, table.items.size());
  // Room for a whole line's widest text, so a block never splits a short line.
  const std::size_t bytes = std::max(grains.write_bytes, kMaxItemChars + 1);
  // Cutting costs less per set than ordering: the order's grain of sets will do.
  const std::vector<OutputBlock> blocks =
      CutIntoBlocks(table, keep, bytes, threads, grains.order_sets);
  InOrder order(std::min<std::size_t>(threads, blocks.size()));
  ParallelTasks(threads, blocks.size(), [&](std::size_t k) {
    try {
      std::unique_ptr<char[]> buffer = order.Take(bytes + DecimalFormat::kSlack);
      const char* end = FormatBlock(table, keep, format, blocks[k], buffer.get());
      if (!order.WaitFor(k)) return;
      sink.Write(buffer.get(), static_cast<std::size_t>(end - buffer.get()));
      order.Done();
      order.Give(std::move(buffer));
    } catch (...) {
      order.Fail();
      throw;
    }
  });
  WriteEmptyLines(empty_lines, std::max<std::size_t>(grains.write_bytes, 1), sink);
  sink.Finish();
}

}  // namespace itemsort
