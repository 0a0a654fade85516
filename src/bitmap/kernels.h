// Bitmap's loops over whole 64-bit words, each in versions for the processor's vector unit.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace itemsort::kernels {

/// Set-bit totals over the same words of two storages.
struct PairTotals {
  std::uint64_t both = 0;  ///< set in a and in b
  std::uint64_t inA = 0;   ///< set in a
  std::uint64_t inB = 0;   ///< set in b
};

/// One version of every loop. orBytes and andBytes work on the first n bytes of their
/// operands; the others read the first `words` 64-bit words, 8 * words bytes, a word's bit j
/// being bit j % 8 of its byte j / 8 (see words.h). No alignment is needed. dst may be a, but
/// must not overlap a or b otherwise.
struct Table {
  const char* name;  ///< "avx512", "avx2", "popcnt" or "portable"
  /// dst = a | b, byte by byte.
  void (*orBytes)(char* dst, const char* a, const char* b, std::size_t n) noexcept;
  /// dst = a & b, byte by byte.
  void (*andBytes)(char* dst, const char* a, const char* b, std::size_t n) noexcept;
  /// The number of set bits.
  std::uint64_t (*count)(const char* p, std::size_t words) noexcept;
  /// The set bits of a & b, of a and of b.
  PairTotals (*countPairs)(const char* a, const char* b, std::size_t words) noexcept;
  /// Whether some bit is set in a and clear in b.
  bool (*anyOutside)(const char* a, const char* b, std::size_t words) noexcept;
};

namespace detail {
/// The table in use. It starts as one whose every entry picks the best version the processor
/// runs, stores it here and calls it, so that later calls cost one load and one indirect call.
extern std::atomic<const Table*> active;
}  // namespace detail

/// The versions in use. The environment variable ITEMSORT_BITMAP_KERNELS set to a version's
/// name caps the choice at that version (for tests and benchmarks); any other non-empty value
/// is named in one line on standard error, the first time the versions are chosen, and the
/// choice is then made as without it.
inline const Table& Active() noexcept { return *detail::active.load(std::memory_order_acquire); }

/// The name of the version in use.
const char* ActiveVersion() noexcept;

}  // namespace itemsort::kernels
