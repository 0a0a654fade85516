// Coding sets as LEB128 gaps into runs, and decoding them back.
#include "spill/run_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "core/threads.h"

namespace itemsort {
namespace {

constexpr std::size_t kLongestNumber = 10;  // bytes of a 64-bit LEB128 number

void PutNumber(std::uint64_t value, std::string& out) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

}  // namespace

void CodeSet(ItemSpan set, std::string& out) {
  assert(std::is_sorted(set.begin(), set.end()) && "a run's sets are ascending");
  PutNumber(set.size(), out);
  std::uint32_t previous = 0;
  for (const Item x : set) {
    const auto bits = static_cast<std::uint32_t>(x);
    PutNumber(bits - previous, out);  // the first item whole, then gaps
    previous = bits;
  }
}

RunWriter::RunWriter(TempFile& file, std::size_t buffer_bytes)
    : file_(file), buffer_(buffer_bytes) {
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
  char* p = buffer_.data() + used_;
  while (value >= 0x80) {
    *p++ = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<char>(value);
  used_ = static_cast<std::size_t>(p - buffer_.data());
}

void RunWriter::Add(ItemSpan set) {
  assert(std::is_sorted(set.begin(), set.end()) && "a run's sets are ascending");
  Put(set.size());
  std::uint32_t previous = 0;
  for (const Item x : set) {
    const auto bits = static_cast<std::uint32_t>(x);
    Put(bits - previous);  // the first item whole, then gaps
    previous = bits;
  }
  ++run_.sets;
}

void RunWriter::AddTable(const ItemTable& table, const std::vector<std::uint8_t>& keep,
                         unsigned threads) {
  assert((keep.empty() || keep.size() == table.size()) && "one flag per set");
  // Slices of a few thousand sets are coded in parallel, a batch of them at
  // a time, so that the coded bytes in memory stay a few MB.
  constexpr std::size_t kSetsPerSlice = 8192;
  const std::size_t slices = (table.size() + kSetsPerSlice - 1) / kSetsPerSlice;
  const std::size_t batch = std::size_t{4} * std::max(threads, 1u);
  std::vector<std::string> coded(std::min(batch, slices));
  std::vector<std::uint64_t> sets(coded.size());
  for (std::size_t first = 0; first < slices; first += batch) {
    const std::size_t count = std::min(batch, slices - first);
    ParallelTasks(threads, count, [&](std::size_t k) {
      coded[k].clear();
      sets[k] = 0;
      const std::size_t begin = (first + k) * kSetsPerSlice;
      const std::size_t end = std::min(table.size(), begin + kSetsPerSlice);
      for (std::size_t i = begin; i < end; ++i) {
        if (!keep.empty() && !keep[i]) continue;
        CodeSet(table[i], coded[k]);
        ++sets[k];
      }
    });
    for (std::size_t k = 0; k < count; ++k) {
      Flush();
      file_.Append(coded[k].data(), coded[k].size());
      run_.bytes += coded[k].size();
      run_.sets += sets[k];
    }
  }
}

StoredRun RunWriter::EndRun() {
  Flush();
  const StoredRun done = run_;
  run_ = StoredRun{file_.size(), 0, 0};
  return done;
}

RunCursor::RunCursor(const TempFile& file, const StoredRun& run, std::size_t buffer_bytes)
    : file_(&file),
      next_offset_(run.offset),
      end_offset_(run.offset + run.bytes),
      sets_left_(run.sets),
      buffer_(buffer_bytes) {
  assert(buffer_bytes >= 1 && "a buffer of a byte at least");
}

void RunCursor::Refill() {
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_offset_ - next_offset_));
  len_ = file_->ReadAt(next_offset_, buffer_.data(), want);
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
  for (Item& x : set_) {
    previous += static_cast<std::uint32_t>(Get());
    x = static_cast<Item>(previous);
  }
  return true;
}

}  // namespace itemsort
