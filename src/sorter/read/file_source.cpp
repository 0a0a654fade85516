// Standard input as a source of bytes: a regular file read on several threads at once.
#include "read/file_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/descriptor_io.h"
#include "core/threads.h"

namespace itemsort {
namespace {

// Each thread reads at least this much: below it, one read is as fast.
constexpr std::size_t kBytesPerReader = std::size_t{1} << 20;

// Reads up to `n` bytes at `offset` in slices on several threads; returns the
// bytes read without a gap (all of them but at the end of the file).
std::size_t ReadInSlices(int fd, char* to, std::size_t n, off_t offset, unsigned threads) {
  const std::size_t slices = std::min<std::size_t>(threads, n / kBytesPerReader);
  if (slices <= 1) return ReadAt(fd, to, n, offset);
  std::vector<std::size_t> got(slices);
  ForEachSlice(threads, n, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
    got[k] = ReadAt(fd, to + begin, end - begin, offset + static_cast<off_t>(begin));
  });
  // A slice cut short is where the file ended (or was cut while read): what
  // any later slice found is read again by the next call.
  std::size_t done = 0;
  for (std::size_t k = 0; k < slices; ++k) {
    done += got[k];
    if (got[k] != SliceBegin(n, k + 1, slices) - SliceBegin(n, k, slices)) break;
  }
  return done;
}

}  // namespace

ByteSource InputSource(int fd, unsigned threads) {
  struct stat st {};
  const off_t start = threads > 1 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                          ? ::lseek(fd, 0, SEEK_CUR)
                          : off_t{-1};
  if (start < 0) return DescriptorSource(fd);
  return [fd, threads, at = start](char* to, std::size_t n) mutable {
    const std::size_t got = ReadInSlices(fd, to, n, at, threads);
    at += static_cast<off_t>(got);
    // Whoever reads the descriptor after this run finds it where plain
    // reads would have left it. A regular file can always seek.
    ::lseek(fd, at, SEEK_SET);
    return got;
  };
}

}  // namespace itemsort
