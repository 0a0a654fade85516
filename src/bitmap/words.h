// Word-level helpers for Bitmap: 64-bit words read from and written to its byte storage.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace itemsort::words {

using Word = std::uint64_t;

inline constexpr std::size_t kWordBytes = sizeof(Word);
inline constexpr int kWordBits = 64;

/// Reads `n` bytes (0 <= n <= 8) starting at `p` as one word whose bit j is bit j % 8 of
/// byte j / 8, so word bit numbering continues the storage's position numbering; the
/// missing high bytes read as 0. Byte by byte: it only serves the few bytes at an end.
/// REQUIRES: 0 <= n <= 8
inline Word LoadPartial(const char* p, std::size_t n) noexcept {
  Word w = 0;
  for (std::size_t i = 0; i < n; ++i) {
    w |= Word{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return w;
}

/// Reads the eight bytes at `p` as one word (see LoadPartial).
inline Word Load(const char* p) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    Word w;
    std::memcpy(&w, p, kWordBytes);
    return w;
  } else {
    return LoadPartial(p, kWordBytes);
  }
}

/// Writes the word `w` to the eight bytes at `p`, the inverse of Load.
inline void Store(char* p, Word w) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &w, kWordBytes);
  } else {
    for (std::size_t i = 0; i < kWordBytes; ++i) {
      p[i] = static_cast<char>(static_cast<unsigned char>(w >> (8 * i)));
    }
  }
}

/// A word with its low `n` bits set.
/// REQUIRES: 0 <= n < 64
inline constexpr Word LowBits(int n) noexcept { return (Word{1} << n) - 1; }

/// The number of bytes that hold the low `n` bits of a word.
/// REQUIRES: 0 <= n < 64
inline constexpr std::size_t BytesFor(int n) noexcept {
  return static_cast<std::size_t>(n + 7) / 8;
}

}  // namespace itemsort::words
