// A private temporary file for the runs of a run in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace itemsort {

/// A failure of the temporary directory: `kind` is "write error" or "read
/// error", `directory` the directory the file lives in.
struct TempFileError : std::system_error {
  TempFileError(const char* kind_, std::string directory_, int err)
      : std::system_error(err, std::generic_category()),
        kind(kind_),
        directory(std::move(directory_)) {}
  const char* kind;
  std::string directory;
};

/// The directory for temporary files: TMPDIR when set and not empty, else /tmp.
std::string TempDirectory();

/// A file of mode 0600 with a private name in a directory, removed from it
/// the moment it is made: it lives only as long as its descriptor, so no exit
/// of the process (success, error, a signal, a kill) leaves it behind.
class TempFile {
 public:
  /// Throws TempFileError when the directory does not take the file.
  explicit TempFile(std::string directory);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  /// Appends `n` bytes; throws TempFileError when the write fails (a full
  /// disk included).
  void Append(const char* bytes, std::size_t n);

  /// Reads up to `n` bytes from `offset`; returns how many (fewer only at the
  /// end of the file). Throws TempFileError on a failed read.
  std::size_t ReadAt(std::uint64_t offset, char* to, std::size_t n) const;

  std::uint64_t size() const noexcept { return size_; }
  const std::string& directory() const noexcept { return directory_; }

 private:
  std::string directory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace itemsort
