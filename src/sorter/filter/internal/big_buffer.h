// Large scratch arrays of the filter: advised onto huge pages, their unused tails given back.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace itemsort {

/// A block of bytes for a large array that is read at scattered places: it
/// asks for huge pages, so that the reads miss the address cache less, and
/// can return the pages of a tail that is no longer used.
class BigBuffer {
 public:
  BigBuffer() = default;

  /// Throws std::bad_alloc when there is no memory.
  explicit BigBuffer(std::size_t bytes) {
    // A small array takes plain pages: the address cache misses little there,
    // and a huge page can take milliseconds to be found or compacted (a
    // third of the filter's time on files of 20k sets).
    const bool huge = bytes >= kHugeFrom;
    const std::size_t unit = huge ? kHuge : kPage;
    const std::size_t size = (bytes + unit - 1) / unit * unit;
    void* p = size == 0 ? nullptr : std::aligned_alloc(unit, size);
    if (size != 0 && !p) throw std::bad_alloc();
    data_.reset(static_cast<unsigned char*>(p));
    size_ = size;
    // Only advice: without huge pages the array works the same.
    if (p && huge) madvise(p, size, MADV_HUGEPAGE);
  }

  unsigned char* data() const noexcept { return data_.get(); }

  /// Gives back the whole pages from byte `from` on; they read as zero if
  /// touched again.
  void ReleaseFrom(std::size_t from) noexcept {
    const std::size_t first = (from + kPage - 1) / kPage * kPage;
    if (first < size_) madvise(data_.get() + first, size_ - first, MADV_DONTNEED);
  }

 private:
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kHuge = std::size_t{1} << 21;
  static constexpr std::size_t kHugeFrom = std::size_t{16} << 20;
  struct Free {
    void operator()(unsigned char* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<unsigned char[], Free> data_;
  std::size_t size_ = 0;
};

}  // namespace itemsort
