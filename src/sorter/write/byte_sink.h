// Where the output's bytes go: a file descriptor or a string.
#pragma once

#include <cstddef>
#include <string>

namespace itemsort {

/// The end of the output: blocks are handed over whole, in order. For a
/// descriptor every write is checked and the descriptor is closed at the end,
/// so that a late error (a full disk reported at close) is not lost.
class ByteSink {
 public:
  explicit ByteSink(int fd) noexcept : fd_(fd) {}
  explicit ByteSink(std::string& text) noexcept : text_(&text) {}

  /// Throws WriteError when a write fails (EPIPE when the reader has gone).
  void Write(const char* bytes, std::size_t n);

  /// Closes the descriptor; throws WriteError when closing reports an error.
  void Finish();

 private:
  int fd_ = -1;
  std::string* text_ = nullptr;
  bool wrote_ = false;
};

}  // namespace itemsort
