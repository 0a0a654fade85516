// Where the output's bytes go: a file descriptor or a string.
#include "write/byte_sink.h"

#include <unistd.h>

#include <cerrno>

#include "core/descriptor_io.h"
#include "core/errors.h"

namespace itemsort {

void ByteSink::Write(const char* bytes, std::size_t n) {
  if (n == 0) return;
  if (text_) {
    text_->append(bytes, n);
    return;
  }
  WriteAll(fd_, bytes, n);
  wrote_ = true;
}

void ByteSink::Finish() {
  if (text_) return;
  // A descriptor that was closed from the start is no error when nothing was
  // written to it.
  if (::close(fd_) != 0 && !(errno == EBADF && !wrote_) && errno != EINTR) {
    throw WriteError(errno);
  }
}

}  // namespace itemsort
