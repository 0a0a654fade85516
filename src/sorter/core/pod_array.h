// A growable array of trivially copyable values that grows by realloc.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace itemsort {

/// Like std::vector for plain values, but growing in place where the allocator
/// can (large blocks are remapped, not copied), so that holding hundreds of MB
/// never needs the old and the new block at once. Reserved space that is never
/// written costs address space only.
template <class T>
class PodArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodArray() = default;
  PodArray(const PodArray&) = delete;
  PodArray& operator=(const PodArray&) = delete;
  PodArray(PodArray&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
  }
  PodArray& operator=(PodArray&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    return *this;
  }
  ~PodArray() { std::free(data_); }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }

  void push_back(const T& v) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = v;
  }

  /// Makes room for `n` values in all without moving again.
  void reserve(std::size_t n) {
    if (n > capacity_) Reallocate(n);
  }

  /// Shrinks or grows to `n` values; new values are left unset.
  void resize_for_overwrite(std::size_t n) {
    reserve(n);
    size_ = n;
  }

  /// Gives the unused tail back (in place: realloc only trims the block).
  void shrink_to_fit() {
    if (capacity_ == size_) return;
    if (size_ == 0) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
      return;
    }
    Reallocate(size_);
  }

  /// Hands the block over to a caller that reuses it for values of another
  /// type (a realloc'ed block holds any plain values); the array is left empty.
  void* release() noexcept {
    void* p = data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
    return p;
  }

  /// Takes over a block from malloc or realloc that holds `size` values and
  /// has room for `capacity`; whatever was held before is freed.
  /// REQUIRES: size <= capacity, and a block unless capacity is 0.
  void adopt(void* p, std::size_t size, std::size_t capacity) noexcept {
    assert(size <= capacity && (p || capacity == 0) && "adopted block smaller than its size");
    std::free(data_);
    data_ = static_cast<T*>(p);
    size_ = size;
    capacity_ = capacity;
  }

 private:
  void Grow(std::size_t need) { Reallocate(std::max(need, capacity_ + capacity_ / 2 + 64)); }

  void Reallocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = std::realloc(data_, n * sizeof(T));
    if (!p) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
    capacity_ = n;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace itemsort
