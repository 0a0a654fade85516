// Reads and writes on a file descriptor that ride out interruptions and non-blocking mode.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace itemsort {

/// Reads up to `n` bytes from `fd` into `to`; returns how many (0 at the end
/// of input). A descriptor in non-blocking mode is waited for, so a filter
/// handed one by its pipeline goes on. Throws ReadError on a failed read.
std::size_t ReadSome(int fd, char* to, std::size_t n);

/// Reads `n` bytes of `fd` from `offset` into `to`, leaving the descriptor's
/// own offset where it is; returns how many, fewer only where the input ends.
/// For regular files, which never block. Throws ReadError on a failed read.
std::size_t ReadAt(int fd, char* to, std::size_t n, off_t offset);

/// Writes all `n` bytes at `from` to `fd`, waiting for a non-blocking
/// descriptor whenever it is full. Throws WriteError on a failed write (EPIPE
/// when the reader has gone).
void WriteAll(int fd, const char* from, std::size_t n);

}  // namespace itemsort
