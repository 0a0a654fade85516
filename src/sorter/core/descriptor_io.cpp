// Reads and writes on a file descriptor that ride out interruptions and non-blocking mode.
#include "core/descriptor_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"

namespace itemsort {
namespace {

// True when the call may be repeated: it was interrupted, or the descriptor
// had nothing to give or no room yet (then this waits until it has).
bool MayRetry(int fd, short events) noexcept {
  if (errno == EINTR) return true;
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd p{fd, events, 0};
  // Whatever poll reports (readiness, hang-up, an error), the next call tells.
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

std::size_t ReadSome(int fd, char* to, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, to, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (!MayRetry(fd, POLLIN)) throw ReadError(errno);
  }
}

std::size_t ReadAt(int fd, char* to, std::size_t n, off_t offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, to + done, n - done, offset + static_cast<off_t>(done));
    if (got == 0) break;
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      throw ReadError(errno);
    }
  }
  return done;
}

void WriteAll(int fd, const char* from, std::size_t n) {
  while (n != 0) {
    const ssize_t put = ::write(fd, from, n);
    if (put < 0) {
      if (!MayRetry(fd, POLLOUT)) throw WriteError(errno);
      continue;
    }
    from += put;
    n -= static_cast<std::size_t>(put);
  }
}

}  // namespace itemsort
