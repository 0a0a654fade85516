// Coding sets as LEB128 gaps into runs with marks, and decoding them back.
#include "spill/run_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "core/threads.h"

namespace itemsort {
namespace {

constexpr std::size_t kLongestNumber = 10;  // bytes of a 64-bit LEB128 number
// A set of more items is no mark: marks stay a small part of the run even
// when its sets are huge.
constexpr std::size_t kMostMarkItems = 1024;

char* PutNumber(std::uint64_t value, char* out) noexcept {
  while (value >= 0x80) {
    *out++ = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

// REQUIRES: room for MaxCodeBytes(set.size()) bytes at `out`.
char* CodeInto(ItemSpan set, char* out) noexcept {
  out = PutNumber(set.size(), out);
  std::uint32_t previous = 0;
  for (const Item x : set) {
    const auto bits = static_cast<std::uint32_t>(x);
    out = PutNumber(bits - previous, out);  // the first item whole, then gaps
    previous = bits;
  }
  return out;
}

void NoteBounds(ItemSpan set, StoredRun& run) noexcept {
  if (set.empty()) return;
  run.low = std::min(run.low, set.front());
  run.high = std::max(run.high, set.back());
  run.items += set.size();
}

}  // namespace

bool RunMarks::Add(std::uint64_t offset, std::uint64_t ordinal, ItemSpan set) {
  marks.push_back({offset, ordinal, items.size(), set.size()});
  items.insert(items.end(), set.begin(), set.end());
  bool thinned = false;
  while (marks.size() > kMostMarks || items.size() > kMostMarkedItems) {
    DropEveryOther();
    thinned = true;
  }
  return thinned;
}

void RunMarks::DropEveryOther() {
  std::vector<Item> kept_items;
  std::size_t kept = 0;
  for (std::size_t m = 0; m < marks.size(); m += 2) {
    RunMark mark = marks[m];
    const ItemSpan set = SetOf(mark);
    mark.first = kept_items.size();
    kept_items.insert(kept_items.end(), set.begin(), set.end());
    marks[kept++] = mark;
  }
  marks.resize(kept);
  items = std::move(kept_items);
}

void CodeSet(ItemSpan set, std::string& out) {
  assert(std::is_sorted(set.begin(), set.end()) && "a run's sets are ascending");
  const std::size_t old = out.size();
  out.resize(old + MaxCodeBytes(set.size()));
  const char* end = CodeInto(set, out.data() + old);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

RunWriter::RunWriter(TempFile& file, std::size_t buffer_bytes, std::size_t mark_bytes)
    : file_(file),
      buffer_(buffer_bytes),
      mark_bytes_(mark_bytes ? mark_bytes : std::min<std::size_t>(buffer_bytes, 4096)),
      run_mark_bytes_(mark_bytes_) {
  assert(buffer_bytes >= 16 && "room for one number at least");
  run_.offset = file_.size();
}

void RunWriter::Flush() {
  file_.Append(buffer_.data(), used_);
  run_.bytes += used_;
  used_ = 0;
}

void RunWriter::Put(std::uint64_t value) {
  if (buffer_.size() - used_ < kLongestNumber) Flush();
  used_ = static_cast<std::size_t>(PutNumber(value, buffer_.data() + used_) - buffer_.data());
}

// The set about to be coded at the run's end: a mark when one is due, and
// within the run's bounds.
void RunWriter::NoteSet(ItemSpan set) {
  const std::uint64_t at = run_.bytes + used_;
  if (at >= next_mark_ && set.size() <= kMostMarkItems) Mark(at, run_.sets, set);
  NoteBounds(set, run_);
}

void RunWriter::Mark(std::uint64_t offset, std::uint64_t ordinal, ItemSpan set) {
  if (run_.marks.Add(offset, ordinal, set)) run_mark_bytes_ *= 2;
  next_mark_ = offset + run_mark_bytes_;
}

void RunWriter::Add(ItemSpan set) {
  assert(std::is_sorted(set.begin(), set.end()) && "a run's sets are ascending");
  NoteSet(set);
  const std::size_t most = MaxCodeBytes(set.size());
  if (most <= buffer_.size()) {
    if (buffer_.size() - used_ < most) Flush();
    used_ = static_cast<std::size_t>(CodeInto(set, buffer_.data() + used_) - buffer_.data());
  } else {
    Put(set.size());
    std::uint32_t previous = 0;
    for (const Item x : set) {
      const auto bits = static_cast<std::uint32_t>(x);
      Put(bits - previous);
      previous = bits;
    }
  }
  ++run_.sets;
}

// The code of one slice of a table, with its marks (by the table's index)
// and its bounds, as the run will hold them once the slice is appended.
struct RunWriter::CodedSlice {
  struct Mark {
    std::size_t offset;     // in `bytes`
    std::uint64_t ordinal;  // among the slice's sets
    std::size_t index;      // in the table
  };
  std::string bytes;
  std::vector<Mark> marks;
  StoredRun bounds;  // only its sets, items and bounds
};

void RunWriter::AppendSlice(const ItemTable& table, const CodedSlice& slice) {
  Flush();
  for (const CodedSlice::Mark& m : slice.marks) {
    // A slice's first set is a mark of its own; the others keep the spacing.
    if (m.ordinal == 0 || run_.bytes + m.offset >= next_mark_) {
      Mark(run_.bytes + m.offset, run_.sets + m.ordinal, table[m.index]);
    }
  }
  file_.Append(slice.bytes.data(), slice.bytes.size());
  run_.bytes += slice.bytes.size();
  run_.sets += slice.bounds.sets;
  run_.items += slice.bounds.items;
  if (slice.bounds.items > 0) {
    run_.low = std::min(run_.low, slice.bounds.low);
    run_.high = std::max(run_.high, slice.bounds.high);
  }
}

void RunWriter::AddTable(const ItemTable& table, const std::vector<std::uint8_t>& keep,
                         unsigned threads) {
  assert((keep.empty() || keep.size() == table.size()) && "one flag per set");
  // Slices of a few thousand sets are coded in parallel, a batch of them at
  // a time, so that the coded bytes in memory stay a few MB.
  constexpr std::size_t kSetsPerSlice = 8192;
  constexpr std::size_t kAhead = 8;  // the sets' items are scattered after the ordering
  const std::size_t slices = (table.size() + kSetsPerSlice - 1) / kSetsPerSlice;
  const std::size_t batch = std::size_t{4} * std::max(threads, 1u);
  std::vector<CodedSlice> coded(std::min(batch, slices));
  for (std::size_t first = 0; first < slices; first += batch) {
    const std::size_t count = std::min(batch, slices - first);
    ParallelTasks(threads, count, [&](std::size_t k) {
      CodedSlice& slice = coded[k];
      slice.bytes.clear();
      slice.marks.clear();
      slice.bounds = StoredRun{};
      const std::size_t begin = (first + k) * kSetsPerSlice;
      const std::size_t end = std::min(table.size(), begin + kSetsPerSlice);
      std::size_t next_mark = 0;
      for (std::size_t i = begin; i < end; ++i) {
        if (i + kAhead < end)
          __builtin_prefetch(table.items.data() + table.sets[i + kAhead].begin());
        if (!keep.empty() && !keep[i]) continue;
        const ItemSpan set = table[i];
        if (slice.bytes.size() >= next_mark && set.size() <= kMostMarkItems) {
          slice.marks.push_back({slice.bytes.size(), slice.bounds.sets, i});
          next_mark = slice.bytes.size() + run_mark_bytes_;
        }
        CodeSet(set, slice.bytes);
        NoteBounds(set, slice.bounds);
        ++slice.bounds.sets;
      }
    });
    for (std::size_t k = 0; k < count; ++k) AppendSlice(table, coded[k]);
  }
}

StoredRun RunWriter::EndRun() {
  Flush();
  StoredRun done = std::move(run_);
  run_ = StoredRun{};
  run_.offset = file_.size();
  next_mark_ = 0;
  run_mark_bytes_ = mark_bytes_;
  return done;
}

RunCursor::RunCursor(const TempFile& file, const StoredRun& run, std::size_t buffer_bytes)
    : file_(&file),
      next_offset_(run.offset),
      end_offset_(run.offset + run.bytes),
      sets_left_(run.sets),
      // No more than the run holds: a short stretch of a run takes a small buffer.
      capacity_(static_cast<std::size_t>(std::clamp<std::uint64_t>(run.bytes, 1, buffer_bytes))),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {
  assert(buffer_bytes >= 1 && "a buffer of a byte at least");
}

void RunCursor::Refill() {
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, end_offset_ - next_offset_));
  len_ = file_->ReadAt(next_offset_, buffer_.get(), want);
  // A run shorter than its record is a file changed behind the tool's back.
  if (len_ == 0) throw TempFileError("read error", file_->directory(), EIO);
  next_offset_ += len_;
  pos_ = 0;
}

std::uint64_t RunCursor::Get() {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    if (pos_ == len_) Refill();
    const auto byte = static_cast<unsigned char>(buffer_[pos_++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

bool RunCursor::Next() {
  if (sets_left_ == 0) return false;
  --sets_left_;
  set_.resize(static_cast<std::size_t>(Get()));
  std::uint32_t previous = 0;
  if (len_ - pos_ >= 5 * set_.size()) {
    // The whole set is in the buffer: no refill to check for.
    const char* p = buffer_.get() + pos_;
    for (Item& x : set_) {
      std::uint32_t gap = 0;
      for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        gap |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if (byte < 0x80) break;
      }
      previous += gap;
      x = static_cast<Item>(previous);
    }
    pos_ = static_cast<std::size_t>(p - buffer_.get());
    return true;
  }
  for (Item& x : set_) {
    previous += static_cast<std::uint32_t>(Get());
    x = static_cast<Item>(previous);
  }
  return true;
}

}  // namespace itemsort
