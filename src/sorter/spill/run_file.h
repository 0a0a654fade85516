// Sorted runs in a temporary file: the sets of each run back to back, coded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/item_set.h"
#include "core/item_table.h"
#include "spill/temp_file.h"

namespace itemsort {

/// Where one run lies in its file.
struct StoredRun {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::uint64_t sets = 0;
};

/// Appends the code of `set` (as RunWriter writes it) to `out`.
/// REQUIRES: the set's items are ascending.
void CodeSet(ItemSpan set, std::string& out);

/// Writes runs to the end of a file, through a buffer. A set is its size, its
/// first item (as 32 unsigned bits) and the gaps between its ascending items,
/// each an unsigned LEB128 number: small gaps take a byte each.
class RunWriter {
 public:
  /// REQUIRES: buffer_bytes >= 16.
  RunWriter(TempFile& file, std::size_t buffer_bytes);

  /// Appends one set to the current run. REQUIRES: its items are ascending.
  void Add(ItemSpan set);
  /// Appends every set of `table` (in its order) whose flag in `keep` is set
  /// (all when `keep` is empty), coded on up to `threads` threads.
  void AddTable(const ItemTable& table, const std::vector<std::uint8_t>& keep,
                unsigned threads = 1);
  /// Ends the current run and returns where it lies; the next Add starts another.
  StoredRun EndRun();

 private:
  void Flush();
  void Put(std::uint64_t value);

  TempFile& file_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  StoredRun run_;
};

/// Reads one run back, a set at a time, through a buffer of its own.
class RunCursor {
 public:
  /// REQUIRES: buffer_bytes >= 1; `file` outlives the cursor.
  RunCursor(const TempFile& file, const StoredRun& run, std::size_t buffer_bytes);

  /// Decodes the next set into current(); false once the run is over.
  bool Next();
  ItemSpan current() const noexcept { return set_; }

 private:
  std::uint64_t Get();
  void Refill();

  const TempFile* file_;
  std::uint64_t next_offset_;
  std::uint64_t end_offset_;
  std::uint64_t sets_left_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::vector<Item> set_;
};

}  // namespace itemsort
