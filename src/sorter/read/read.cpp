// Reading in large blocks: whole lines are parsed straight out of the block and
// only a line cut by the block's end is carried over to the next read. On
// several threads a block is cut at newlines into slices parsed in parallel.
#include "read/read.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <span>
#include <utility>
#include <vector>

#include "core/descriptor_io.h"
#include "core/threads.h"
#include "read/parse.h"
#include "read/sort_items.h"

namespace itemsort {
namespace {

// One thread parses 1 MiB at a time; several take 2 MiB each per block, so
// that the slices' own item buffers stay small beside the table.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::size_t kBlockPerThread = std::size_t{2} << 20;
constexpr std::size_t kLargestBlock = std::size_t{32} << 20;

// Spare bytes behind the data: the newline that ends an unfinished last line
// and the bytes that the parser may read behind a newline, kept zeroed so that
// it never reads what no one wrote.
constexpr std::size_t kSpare = 1 + kParseSlack;

// Parses the line at `p` onto the end of `items`, sorted; returns the byte
// behind its newline.
const char* ParseSortedLine(const char* p, PodArray<Item>& items) {
  const std::size_t begin = items.size();
  p = ParseItems(p, items) + 1;
  Item* const first = items.data() + begin;
  Item* const end = items.data() + items.size();
  // Most real files are sorted already; checking is cheaper than sorting.
  if (!std::is_sorted(first, end)) SortItems({first, end});
  return p;
}

// Parses the lines of [p, last], where `last` is a newline; the newline behind
// each line stops the parser's scans. With `empty_sets`, lines without items
// are counted there instead of entered.
void AppendLines(const char* p, const char* last, ItemTable& table, std::uint64_t* empty_sets) {
  assert(*last == '\n' && "a block's lines end at a newline");
  while (p <= last) {
    const std::size_t begin = table.items.size();
    p = ParseSortedLine(p, table.items);
    if (empty_sets && table.items.size() == begin) {
      ++*empty_sets;
    } else {
      table.AddSet(begin);
    }
  }
}

// The slices' items were grown on the worker threads, and glibc keeps what a
// thread's heap frees (and raises its mmap threshold to the largest block
// freed): without a trim those pages stay resident beside the later stages.
void GiveBackFreedPages() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

// The lines of one slice of a block, parsed on their own.
struct LineReader::LineSlice {
  const char* begin = nullptr;
  const char* last = nullptr;  // the slice's final newline
  std::size_t first_set = 0;   // where its sets go in the table
  std::size_t lines = 0;
  std::size_t empty_sets = 0;  // lines without items, set aside
  PodArray<Item> items;        // kept from block to block: its room is reused
  std::vector<std::pair<std::size_t, std::uint64_t>> giants;  // (set, size)
};

namespace {

using LineSlice = LineReader::LineSlice;  // for the helpers below

// Cuts [p, last] into at most `count` slices of about equal size that end at
// newlines; returns how many there are.
std::size_t CutAtNewlines(const char* p, const char* last, std::size_t count,
                          std::vector<LineSlice>& pool) {
  assert(count >= 1 && *last == '\n' && "slices end at newlines");
  const std::size_t bytes = static_cast<std::size_t>(last + 1 - p);
  std::size_t n = 0;
  for (const char* begin = p; begin <= last; ++n) {
    const char* end = last;
    if (n + 1 < count) {
      // The target lies at or before `last`, a newline, so one is found.
      const char* const target = std::max(begin, p + SliceBegin(bytes, n + 1, count));
      end = static_cast<const char*>(
          std::memchr(target, '\n', static_cast<std::size_t>(last + 1 - target)));
    }
    if (pool.size() == n) pool.emplace_back();
    pool[n].begin = begin;
    pool[n].last = end;
    begin = end + 1;
  }
  return n;
}

// Parses one slice into its own items, writing each set's extent (relative to
// those items) in place; giants are noted for later.
void ParseSlice(LineSlice& slice, ItemTable& table, bool set_aside) {
  slice.items.resize_for_overwrite(0);
  // Every item takes a digit and a blank or newline at least, so this much
  // room never moves: growing by steps on every thread at once copied and
  // faulted the first block's items over and over (only what is written
  // becomes resident).
  slice.items.reserve(static_cast<std::size_t>(slice.last - slice.begin) / 2 + 1);
  slice.giants.clear();
  slice.empty_sets = 0;
  Extent* extent = table.sets.data() + slice.first_set;
  for (const char* at = slice.begin; at <= slice.last;) {
    const std::size_t begin = slice.items.size();
    at = ParseSortedLine(at, slice.items);
    const std::size_t size = slice.items.size() - begin;
    if (set_aside && size == 0) {
      ++slice.empty_sets;
      continue;
    }
    if (table.IsGiant(size)) {
      slice.giants.emplace_back(static_cast<std::size_t>(extent - table.sets.data()), size);
    }
    *extent++ = Extent::Of(begin, table.IsGiant(size) ? 0 : size);
  }
}

// Closes the gaps that set-aside lines leave behind each slice's extents:
// every slice's extents move down to follow the last slice's, and so do the
// giants' places.
void CloseGaps(std::span<LineSlice> slices, ItemTable& table) {
  std::size_t to = slices.empty() ? table.sets.size() : slices[0].first_set;
  for (LineSlice& slice : slices) {
    const std::size_t sets = slice.lines - slice.empty_sets;
    std::memmove(table.sets.data() + to, table.sets.data() + slice.first_set,
                 sets * sizeof(Extent));
    for (auto& giant : slice.giants) giant.first -= slice.first_set - to;
    slice.first_set = to;
    slice.lines = sets;
    to += sets;
  }
  table.sets.resize_for_overwrite(to);
}

// Gives every slice its first set in the table and makes room for them all.
void PlaceSlices(std::span<LineSlice> slices, ItemTable& table, unsigned threads) {
  ParallelTasks(threads, slices.size(), [&](std::size_t k) {
    slices[k].lines =
        static_cast<std::size_t>(std::count(slices[k].begin, slices[k].last + 1, '\n'));
  });
  std::size_t sets = table.sets.size();
  for (LineSlice& slice : slices) {
    slice.first_set = sets;
    sets += slice.lines;
  }
  table.sets.resize_for_overwrite(sets);
}

// Copies every slice's items behind the table's and moves their extents
// along; giants, rare, are entered last, in order.
void JoinSlices(std::span<const LineSlice> slices, ItemTable& table, unsigned threads) {
  std::vector<std::size_t> base(slices.size());
  std::size_t items = table.items.size();
  for (std::size_t k = 0; k < slices.size(); ++k) {
    base[k] = items;
    items += slices[k].items.size();
  }
  if (items >= Extent::kEndOfOffsets) throw std::bad_alloc();
  table.items.resize_for_overwrite(items);
  ParallelTasks(threads, slices.size(), [&](std::size_t k) {
    const LineSlice& slice = slices[k];
    // A slice of lines without items may have no array at all.
    if (!slice.items.empty()) {
      std::memcpy(table.items.data() + base[k], slice.items.data(),
                  slice.items.size() * sizeof(Item));
    }
    Extent* const first = table.sets.data() + slice.first_set;
    for (Extent* e = first; e != first + slice.lines; ++e) *e = e->Moved(base[k]);
  });
  for (const LineSlice& slice : slices) {
    for (const auto& [set, size] : slice.giants) {
      table.sets[set] = table.MakeExtent(table.sets[set].begin(), size);
    }
  }
}

// The parallel form of AppendLines: lines counted, then parsed into each
// slice's own items with the extents written in place, then the items copied
// into the table in parallel.
// Returns the lines without items that were set aside (none unless
// `set_aside`).
std::uint64_t AppendLinesInSlices(const char* p, const char* last, ItemTable& table,
                                  unsigned threads, std::size_t slices_wanted,
                                  std::vector<LineSlice>& pool, bool set_aside) {
  // Cut first, in a statement of its own: cutting may grow the pool and move
  // its slices, and the order in which arguments are evaluated is unspecified.
  const std::size_t count = CutAtNewlines(p, last, slices_wanted, pool);
  const std::span<LineSlice> slices(pool.data(), count);
  PlaceSlices(slices, table, threads);
  ParallelTasks(threads, slices.size(),
                [&](std::size_t k) { ParseSlice(slices[k], table, set_aside); });
  std::uint64_t empty_sets = 0;
  for (const LineSlice& slice : slices) empty_sets += slice.empty_sets;
  if (empty_sets != 0) CloseGaps(slices, table);
  JoinSlices(slices, table, threads);
  return empty_sets;
}

}  // namespace

std::size_t ReadBlockSize(unsigned threads) noexcept {
  return threads <= 1 ? kBlockSize : std::min(kLargestBlock, kBlockPerThread * threads);
}

LineReader::LineReader(ByteSource source, std::size_t block, unsigned threads, const Grains& grains)
    : source_(std::move(source)), threads_(threads), grains_(grains), capacity_(block) {
  assert(block >= 1 && "a block holds at least a byte");
  buffer_.resize_for_overwrite(capacity_ + kSpare);
}

LineReader::~LineReader() = default;

// Fills the block behind the carried bytes, as far as the source goes. Nothing
// is reserved from the input's size: the arrays grow by realloc, which remaps
// large blocks without copying, so a file takes no more address space than the
// same bytes through a pipe.
void LineReader::FillBlock() {
  if (filled_ == capacity_) {
    // One line fills the whole buffer: grow it (by realloc, so a long line
    // is not held twice), the line must be read whole.
    capacity_ *= 2;
    buffer_.resize_for_overwrite(capacity_ + kSpare);
  }
  carried_ = filled_;
  while (filled_ < capacity_) {
    const std::size_t got = source_(buffer_.data() + filled_, capacity_ - filled_);
    if (got == 0) {
      at_end_ = true;
      break;
    }
    filled_ += got;
    bytes_read_ += got;
  }
  std::memset(buffer_.data() + filled_, 0, kSpare);
  if (at_end_ && filled_ != 0 && buffer_[filled_ - 1] != '\n') buffer_[filled_++] = '\n';
}

// Parses the block's whole lines and carries the rest over.
void LineReader::ParseBlock(ItemTable& table) {
  // The carried bytes hold no newline: look for the last one in the new
  // bytes only, so a long line arriving in parts is scanned once.
  const char* last =
      static_cast<const char*>(memrchr(buffer_.data() + carried_, '\n', filled_ - carried_));
  if (!last) return;
  const std::size_t bytes = static_cast<std::size_t>(last + 1 - buffer_.data());
  const std::size_t slices = SlicesFor(threads_, bytes, grains_.read_bytes);
  if (slices <= 1) {
    AppendLines(buffer_.data(), last, table, set_aside_ ? &empty_sets_ : nullptr);
  } else {
    empty_sets_ +=
        AppendLinesInSlices(buffer_.data(), last, table, threads_, slices, slices_, set_aside_);
  }
  filled_ -= bytes;
  std::memmove(buffer_.data(), buffer_.data() + bytes, filled_);
}

void LineReader::ReadInto(ItemTable& table, std::size_t limit) {
  if (finished_) return;
  // A block at least, so that every call makes progress.
  do {
    FillBlock();
    ParseBlock(table);
    // At the end every line has a newline, so nothing is left over.
    finished_ = at_end_;
  } while (!finished_ && TableBytes(table) + empty_sets_ * sizeof(Extent) < limit);
  if (finished_) {
    // The later stages need the room of the block and the slices, and none
    // of the half again that growth leaves in the table.
    buffer_ = PodArray<char>();
    slices_ = std::vector<LineSlice>();
    table.items.shrink_to_fit();
    table.sets.shrink_to_fit();
    GiveBackFreedPages();
  }
}

ByteSource TextSource(std::string_view text, std::size_t chunk) {
  assert(chunk >= 1 && "reads of at least a byte");
  return [text, chunk](char* to, std::size_t n) mutable {
    n = std::min({n, chunk, text.size()});
    std::memcpy(to, text.data(), n);
    text.remove_prefix(n);
    return n;
  };
}

ByteSource DescriptorSource(int fd) {
  return [fd](char* to, std::size_t n) { return ReadSome(fd, to, n); };
}

namespace {

ItemTable ReadWhole(LineReader& reader, std::uint64_t giant_size) {
  ItemTable table(giant_size);
  reader.ReadInto(table);
  return table;
}

}  // namespace

ItemTable ReadItemSets(int fd, unsigned threads) {
  LineReader reader(DescriptorSource(fd), ReadBlockSize(threads), threads, Grains{});
  return ReadWhole(reader, ItemTable::kGiantSize);
}

ItemTable ReadItemSets(std::string_view text, std::size_t chunk, unsigned threads,
                       const Grains& grains, std::uint64_t giant_size) {
  chunk = std::max<std::size_t>(chunk, 1);
  const std::size_t block =
      std::clamp<std::size_t>(std::min(chunk, text.size()), 1, ReadBlockSize(threads));
  LineReader reader(TextSource(text, chunk), block, threads, grains);
  return ReadWhole(reader, giant_size);
}

}  // namespace itemsort
