// Temporary files made and unlinked at once, with signals held off in between.
#include "spill/temp_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace itemsort {
namespace {

// Holds off the signals that end the tool while a temporary file has a name,
// so that none can end the process before the name is gone.
class SignalsHeld {
 public:
  SignalsHeld() noexcept {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

TempFile::TempFile(std::string directory) : directory_(std::move(directory)) {
  std::string name = directory_ + "/itemsort.XXXXXX";
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  const SignalsHeld held;
  fd_ = mkostemp(path.data(), O_CLOEXEC);  // mode 0600
  if (fd_ < 0) throw TempFileError("write error", directory_, errno);
  unlink(path.data());
}

TempFile::~TempFile() { close(fd_); }

void TempFile::Append(const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t put = pwrite(fd_, bytes, n, static_cast<off_t>(size_));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw TempFileError("write error", directory_, errno);
    }
    bytes += put;
    n -= static_cast<std::size_t>(put);
    size_ += static_cast<std::uint64_t>(put);
  }
}

std::size_t TempFile::ReadAt(std::uint64_t offset, char* to, std::size_t n) const {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd_, to + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw TempFileError("read error", directory_, errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

}  // namespace itemsort
