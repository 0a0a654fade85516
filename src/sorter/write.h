// Printing sets: decimal text through one large buffer, errors detected.
#pragma once

#include <cstddef>
#include <memory>

#include "item_set.h"

namespace itemsort {

/// The most characters one item takes, with its blank: "-2147483648 ".
inline constexpr std::size_t kMaxItemChars = 12;

/// Writes the items of `set` at `out`, each as a decimal integer followed by
/// one blank, then a newline; returns the end of what was written.
/// REQUIRES: `out` has room for kMaxItemChars * set.size() + 1 characters.
char* FormatSet(ItemSpan set, char* out) noexcept;

/// Buffered output to a file descriptor. Blocks go out whole lines at a time;
/// only a line longer than the buffer is split. Throws WriteError on a failed
/// write, with EPIPE when the reader has gone.
class SetWriter {
 public:
  explicit SetWriter(int fd, std::size_t capacity = std::size_t{1} << 20);

  void Write(ItemSpan set);

  /// Writes what is buffered and closes the descriptor, so that a late error
  /// (a full disk reported at close) is not lost.
  void Finish();

 private:
  void Flush();

  int fd_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool wrote_ = false;
};

}  // namespace itemsort
