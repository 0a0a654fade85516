// Whether the AND of several bit sets has a bit set, a few words at a time with an early end.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace itemsort {

/// True when the AND of the bit sets row(0), ..., row(rows - 1), over their
/// first `bits` bits, is not zero. row(k) gives the words of bit set k, or
/// null for an empty one. The AND of unrelated bit sets comes to zero over a
/// few words after a few sets, so words are taken four at a time through all
/// the sets, and the next four as soon as the AND there is zero.
/// REQUIRES: rows >= 1; every bit set has (bits + 63) / 64 words at least.
template <class Row>
bool AndIsNotZero(std::size_t rows, Row&& row, std::size_t bits) noexcept {
  assert(rows >= 1 && "an AND of no bit sets");
  constexpr std::size_t kAtOnce = 4;
  const std::size_t words = (bits + 63) / 64;
  const std::uint64_t last = bits % 64 ? (std::uint64_t{1} << (bits % 64)) - 1 : ~0ull;
  const std::uint64_t* const first = row(0);
  if (first == nullptr) return false;
  // Whole chunks of words held in registers, as the AND runs through the
  // sets: it waits on their loads alone.
  const std::size_t whole = bits / 64 / kAtOnce * kAtOnce;
  for (std::size_t w = 0; w < whole; w += kAtOnce) {
    std::uint64_t a0 = first[w], a1 = first[w + 1], a2 = first[w + 2], a3 = first[w + 3];
    for (std::size_t k = 1; k < rows && (a0 | a1 | a2 | a3) != 0; ++k) {
      const std::uint64_t* const words_k = row(k);
      if (words_k == nullptr) return false;
      a0 &= words_k[w];
      a1 &= words_k[w + 1];
      a2 &= words_k[w + 2];
      a3 &= words_k[w + 3];
    }
    if ((a0 | a1 | a2 | a3) != 0) return true;
  }
  // The rest, fewer than a chunk, the last word cut to the first `bits` bits.
  const std::size_t n = words - whole;
  if (n == 0) return false;
  std::uint64_t acc[kAtOnce];
  for (std::size_t i = 0; i < n; ++i) acc[i] = first[whole + i];
  acc[n - 1] &= last;
  std::uint64_t any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= acc[i];
  for (std::size_t k = 1; k < rows && any != 0; ++k) {
    const std::uint64_t* const words_k = row(k);
    if (words_k == nullptr) return false;
    any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= acc[i] &= words_k[whole + i];
  }
  return any != 0;
}

}  // namespace itemsort
