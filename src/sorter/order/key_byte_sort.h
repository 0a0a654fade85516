// Sorting keyed sets by their key's bytes, most significant first, in place: sizes, then heads.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace itemsort {
namespace key_byte_sort {

// A bucket this small is left to the comparisons: its digit counts would cost
// more than they save.
constexpr std::size_t kComparedAtMost = 48;
constexpr int kSizeBytes = 4;
constexpr int kHeadBytes = 8;

// The byte of the key at `level`: the size's four bytes from the top, then the
// head's eight, each turned over so that ascending bytes mean the order's
// larger sets and larger heads first.
template <class Keyed, class SizeOf>
unsigned Digit(const Keyed& k, int level, const SizeOf& size_of) noexcept {
  if (level < kSizeBytes) {
    return 255u - static_cast<unsigned>((size_of(k) >> (8 * (kSizeBytes - 1 - level))) & 255u);
  }
  return 255u -
         static_cast<unsigned>((k.head >> (8 * (kHeadBytes - 1 - (level - kSizeBytes)))) & 255u);
}

// Sorts [v, v + n), all equal in the key's bytes before `level`.
template <class Keyed, class Order, class SizeOf>
void SortFrom(Keyed* v, std::size_t n, int level, const Order& order, const SizeOf& size_of) {
  std::array<std::size_t, 257> start;
  for (;; ++level) {
    if (n <= kComparedAtMost || level == kSizeBytes + kHeadBytes) {
      // Equal keys (or few sets) are settled by the order's whole comparison.
      std::sort(v, v + n, order);
      return;
    }
    start.fill(0);
    for (std::size_t i = 0; i < n; ++i) ++start[Digit(v[i], level, size_of) + 1];
    // Where every set has this byte, none moves: on to the next.
    if (std::find(start.begin(), start.end(), n) == start.end()) break;
  }
  for (std::size_t d = 1; d <= 256; ++d) start[d] += start[d - 1];
  // Each set taken out takes the place of one that belongs elsewhere, until
  // one that belongs here fills the hole.
  std::array<std::size_t, 256> next;
  std::copy(start.begin(), start.end() - 1, next.begin());
  for (unsigned d = 0; d < 256; ++d) {
    while (next[d] < start[d + 1]) {
      Keyed moving = v[next[d]];
      for (unsigned to = Digit(moving, level, size_of); to != d;
           to = Digit(moving, level, size_of)) {
        std::swap(moving, v[next[to]++]);
      }
      v[next[d]++] = moving;
    }
  }
  for (unsigned d = 0; d < 256; ++d) {
    const std::size_t size = start[d + 1] - start[d];
    if (size > 1) SortFrom(v + start[d], size, level + 1, order, size_of);
  }
}

}  // namespace key_byte_sort

/// Sorts keyed sets (each with a 64-bit `head`) by `order`, which must rank
/// larger `size_of` first, then larger heads, then anything else. Their bytes
/// cut them into buckets first, most significant byte first and in place, so
/// most sets meet no comparison; equal keys are left to `order`. Sizes of
/// 2^32 items or more take `order` alone.
template <class Keyed, class Order, class SizeOf>
void SortByKeyBytes(Keyed* v, std::size_t n, const Order& order, const SizeOf& size_of) {
  std::uint64_t largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max<std::uint64_t>(largest, size_of(v[i]));
  if (largest >> 32 != 0) {
    std::sort(v, v + n, order);
    return;
  }
  // The size's top bytes, zero in every set, need no pass.
  int level = 0;
  while (level < key_byte_sort::kSizeBytes - 1 &&
         (largest >> (8 * (key_byte_sort::kSizeBytes - 1 - level))) == 0) {
    ++level;
  }
  key_byte_sort::SortFrom(v, n, level, order, size_of);
}

}  // namespace itemsort
