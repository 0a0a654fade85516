// Sorted runs in a temporary file: the sets of each run back to back, coded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/item_set.h"
#include "core/item_table.h"
#include "spill/temp_file.h"

namespace itemsort {

/// One set of a run kept aside with where it lies, so that a reader can start
/// within the run: at a mark, or at the first set of the run that goes after
/// some set, found through the marks.
struct RunMark {
  std::uint64_t offset = 0;   ///< bytes from the run's start to the set's code
  std::uint64_t ordinal = 0;  ///< the run's sets before it
  std::size_t first = 0;      ///< its items: RunMarks::items[first, first + size)
  std::size_t size = 0;
};

/// A run's marks, in the run's order: the first set of a run is always one,
/// then one set about every few KB of code. However long the run, they stay
/// within kMostMarks marks and kMostMarkedItems of their items, so that
/// memory does not grow with the input.
struct RunMarks {
  static constexpr std::size_t kMostMarks = 1024;
  static constexpr std::size_t kMostMarkedItems = 16384;

  std::vector<RunMark> marks;
  std::vector<Item> items;

  ItemSpan SetOf(const RunMark& mark) const noexcept {
    return {items.data() + mark.first, mark.size};
  }
  /// Adds a mark after the others; beyond the limits every other mark is
  /// dropped, the first kept, and Add returns true: marks should come half as
  /// often from then on.
  bool Add(std::uint64_t offset, std::uint64_t ordinal, ItemSpan set);

 private:
  void DropEveryOther();
};

/// Where one run lies in its file, its marks, and the bounds of its items.
struct StoredRun {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::uint64_t sets = 0;
  RunMarks marks;
  std::uint64_t items = 0;                       ///< items of all its sets
  Item low = std::numeric_limits<Item>::max();   ///< its smallest item (when it has any)
  Item high = std::numeric_limits<Item>::min();  ///< its largest item
};

/// The most bytes the code of a set of `size` items takes: its size and one
/// number per item.
constexpr std::size_t MaxCodeBytes(std::size_t size) noexcept { return 10 + 5 * size; }

/// Appends the code of `set` (as RunWriter writes it) to `out`.
/// REQUIRES: the set's items are ascending.
void CodeSet(ItemSpan set, std::string& out);

/// Writes runs to the end of a file, through a buffer. A set is its size, its
/// first item (as 32 unsigned bits) and the gaps between its ascending items,
/// each an unsigned LEB128 number: small gaps take a byte each. A set becomes
/// a mark of its run every `mark_bytes` of code (never more often than every
/// set).
class RunWriter {
 public:
  /// `mark_bytes` 0 takes the buffer's size, at most 4 KB.
  /// REQUIRES: buffer_bytes >= 16.
  RunWriter(TempFile& file, std::size_t buffer_bytes, std::size_t mark_bytes = 0);

  /// Appends one set to the current run. REQUIRES: its items are ascending.
  void Add(ItemSpan set);
  /// Appends every set of `table` (in its order) whose flag in `keep` is set
  /// (all when `keep` is empty), coded on up to `threads` threads.
  void AddTable(const ItemTable& table, const std::vector<std::uint8_t>& keep,
                unsigned threads = 1);
  /// Ends the current run and returns where it lies; the next Add starts another.
  StoredRun EndRun();

 private:
  struct CodedSlice;
  void Flush();
  void Put(std::uint64_t value);
  void NoteSet(ItemSpan set);
  void Mark(std::uint64_t offset, std::uint64_t ordinal, ItemSpan set);
  void AppendSlice(const ItemTable& table, const CodedSlice& slice);

  TempFile& file_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::size_t mark_bytes_;
  std::uint64_t run_mark_bytes_;  // mark_bytes_, doubled each time the run's marks are thinned
  std::uint64_t next_mark_ = 0;   // the run's code offset from which the next set is a mark
  StoredRun run_;
};

/// Reads one run (or a stretch of one) back, a set at a time, through a
/// buffer of its own.
class RunCursor {
 public:
  /// REQUIRES: buffer_bytes >= 1; `file` outlives the cursor.
  RunCursor(const TempFile& file, const StoredRun& run, std::size_t buffer_bytes);

  /// Decodes the next set into current(); false once the run is over.
  bool Next();
  ItemSpan current() const noexcept { return set_; }
  /// The file offset of the next set's code (the run's end after its last).
  std::uint64_t offset() const noexcept { return next_offset_ - (len_ - pos_); }

 private:
  std::uint64_t Get();
  void Refill();

  const TempFile* file_;
  std::uint64_t next_offset_;
  std::uint64_t end_offset_;
  std::uint64_t sets_left_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;  // not cleared: only what a read filled is decoded
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::vector<Item> set_;
};

}  // namespace itemsort
