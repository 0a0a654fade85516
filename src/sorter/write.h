// Printing sets: decimal text through one large buffer, errors detected.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "item_set.h"

namespace itemsort {

/// The most characters one item takes, with its blank: "-2147483648 ".
inline constexpr std::size_t kMaxItemChars = 12;

/// Buffered output of sets, to a file descriptor or to a string: each item as
/// a decimal integer followed by one blank, then a newline. Blocks go out
/// whole lines at a time; only a line longer than the buffer is split. Throws
/// WriteError on a failed write, with EPIPE when the reader has gone.
class SetWriter {
 public:
  explicit SetWriter(int fd, std::size_t capacity = std::size_t{1} << 20);
  explicit SetWriter(std::string& sink, std::size_t capacity = std::size_t{1} << 20);
  ~SetWriter();

  /// Prepares for `count` items in [low, high]: they are written from
  /// ready-made text when that table is small beside both the range of all
  /// items and their number (most data sets use a few thousand codes).
  void PrepareFor(Item low, Item high, std::size_t count);

  void Write(ItemSpan set);

  /// Writes what is buffered; for a descriptor, also closes it, so that a late
  /// error (a full disk reported at close) is not lost.
  void Finish();

 private:
  struct ItemText;

  void Flush();
  /// REQUIRES: room for kMaxItemChars * set.size() characters at `out`.
  char* FormatItems(ItemSpan set, char* out) const noexcept;

  int fd_ = -1;
  std::string* sink_ = nullptr;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool wrote_ = false;
  std::unique_ptr<ItemText[]> text_;
  Item text_low_ = 0;
  std::uint32_t text_count_ = 0;
};

}  // namespace itemsort
