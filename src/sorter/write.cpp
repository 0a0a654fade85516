#include "write.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "errors.h"

namespace itemsort {

char* FormatSet(ItemSpan set, char* out) noexcept {
  for (Item x : set) {
    out = std::to_chars(out, out + kMaxItemChars, x).ptr;
    *out++ = ' ';
  }
  *out++ = '\n';
  return out;
}

SetWriter::SetWriter(int fd, std::size_t capacity)
    : fd_(fd),
      capacity_(std::max(capacity, kMaxItemChars + 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

void SetWriter::Write(ItemSpan set) {
  const std::size_t need = kMaxItemChars * set.size() + 1;
  if (need > capacity_ - used_) Flush();
  if (need <= capacity_) {
    used_ = static_cast<std::size_t>(FormatSet(set, buffer_.get() + used_) - buffer_.get());
    return;
  }
  // A line longer than the whole buffer goes out in buffer-sized pieces.
  const std::size_t per_piece = (capacity_ - 1) / kMaxItemChars;
  while (set.size() > per_piece) {
    char* out = buffer_.get();
    for (Item x : set.first(per_piece)) {
      out = std::to_chars(out, out + kMaxItemChars, x).ptr;
      *out++ = ' ';
    }
    used_ = static_cast<std::size_t>(out - buffer_.get());
    Flush();
    set = set.subspan(per_piece);
  }
  used_ = static_cast<std::size_t>(FormatSet(set, buffer_.get()) - buffer_.get());
}

void SetWriter::Flush() {
  const char* p = buffer_.get();
  std::size_t left = used_;
  while (left != 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw WriteError(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
    wrote_ = true;
  }
  used_ = 0;
}

void SetWriter::Finish() {
  Flush();
  // A descriptor that was closed from the start is no error when nothing was
  // written to it.
  if (::close(fd_) != 0 && !(errno == EBADF && !wrote_) && errno != EINTR) {
    throw WriteError(errno);
  }
}

}  // namespace itemsort
