// Bitmap: a fixed-length bit set with an identifier, set algebra and similarity measures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>

namespace itemsort {

namespace detail {
/// Entry k is the number of 1 bits in the byte value k.
constexpr std::array<int, 256> MakeOneCount() noexcept {
  std::array<int, 256> table{};
  for (int k = 1; k < 256; ++k) {
    table[static_cast<std::size_t>(k)] = (k & 1) + table[static_cast<std::size_t>(k >> 1)];
  }
  return table;
}

/// Releases a bit set's storage, which is allocated on a 64-byte boundary so that vector
/// loads never straddle two cache lines.
struct StorageRelease {
  void operator()(char* storage) const noexcept;
};
}  // namespace detail

/// A row of `numBits` bits, numbered from 0, stored eight to a byte: position i is bit i % 8
/// (bit 0 the least significant) of byte i / 8. The storage holds 8 * numBytes positions,
/// numBytes being numBits / 8 rounded up; positions [numBits, 8 * numBytes) are spare bits.
///
/// Spare bits are 0 after construction and Clear, and only SetBit sets one, when asked to.
/// Operations that work on whole bytes see them (CountOnes, CountOnesAfter, LastOne, ==,
/// the rendering, |=, &=, |, & and Cosine's totals); operations that go by member position
/// don't (ContainedIn and the position counts of the three measures).
///
/// The work is done a 64-bit word at a time, or a vector at a time where the processor has
/// AVX2 or AVX-512 (chosen at run time), with results identical to a byte-by-byte or
/// bit-by-bit reading of the storage. docs/bitmap.md gives the cost of each operation.
///
/// A default-constructed or moved-from bit set holds no storage and acts as one of length 0.
class Bitmap {
 public:
  /// Entry k is the number of 1 bits in the byte value k (entry 7 is 3, entry 255 is 8).
  static constexpr std::array<int, 256> oneCount = detail::MakeOneCount();

  /// A bit set of length 0 holding no storage; the identifier is 0.
  Bitmap() noexcept = default;

  /// A bit set of `numBits` positions, every storage bit clear; the identifier is 0.
  /// REQUIRES: numBits >= 0
  explicit Bitmap(int numBits);

  /// A copy with storage of its own: the source's identifier, lengths and bytes.
  Bitmap(const Bitmap& other);

  /// Takes the source's identifier, lengths and storage; the source is left holding no
  /// storage, as a default-constructed bit set.
  Bitmap(Bitmap&& other) noexcept;

  /// Makes this bit set a copy of `other` in storage of its own. The new storage is
  /// obtained before the old is released: if that fails, this bit set is unchanged.
  Bitmap& operator=(const Bitmap& other);

  /// Takes the source's identifier, lengths and storage, releasing what this one held;
  /// the source is left holding no storage.
  Bitmap& operator=(Bitmap&& other) noexcept;

  ~Bitmap() = default;

  [[nodiscard]] int GetID() const noexcept { return bitmapID; }
  void SetID(int id) noexcept { bitmapID = id; }

  /// The length in bits: the member positions are [0, NumBits()).
  [[nodiscard]] int NumBits() const noexcept { return numBits; }
  /// The storage length in bytes: NumBits() / 8 rounded up.
  [[nodiscard]] int NumBytes() const noexcept { return numBytes; }

  /// The number of set bits in the whole storage, spare bits included. 64 bits wide: the
  /// storage of Bitmap(INT_MAX) holds 2^31 positions, one more than an int counts.
  [[nodiscard]] std::int64_t CountOnes() const noexcept;

  /// Clears every storage bit; the lengths and the identifier stay.
  void Clear() noexcept;

  /// Sets the bit at `pos` if `value` is true, clears it otherwise; no other bit changes.
  /// REQUIRES: 0 <= pos < 8 * NumBytes()
  void SetBit(int pos, bool value) noexcept;

  /// Whether the bit at `pos` is set.
  /// REQUIRES: 0 <= pos < 8 * NumBytes()
  [[nodiscard]] bool GetBit(int pos) const noexcept;

  /// The highest set storage position (possibly a spare bit), or -1 if no bit is set.
  [[nodiscard]] int LastOne() const noexcept;

  /// The number of set bits at storage positions (pos, 8 * NumBytes()), spare bits included;
  /// CountOnesAfter(-1) equals CountOnes(). 64 bits wide, as CountOnes.
  /// REQUIRES: -1 <= pos < 8 * NumBytes()
  [[nodiscard]] std::int64_t CountOnesAfter(int pos) const noexcept;

  /// Equal when the lengths are equal and every storage byte is, spare bits included;
  /// identifiers play no part. Inline, being a length test and one memory compare.
  [[nodiscard]] bool operator==(const Bitmap& other) const noexcept {
    return this == &other ||
           (numBits == other.numBits &&
            (numBytes == 0 || std::memcmp(bitBuffer.get(), other.bitBuffer.get(),
                                          static_cast<std::size_t>(numBytes)) == 0));
  }

  /// Unites `other` into this bit set byte by byte, spare bits included. When the lengths
  /// differ, writes "mismatched bitmaps" to std::cerr and changes nothing.
  Bitmap& operator|=(const Bitmap& other);

  /// Intersects this bit set with `other` byte by byte, spare bits included. When the
  /// lengths differ, writes "mismatched bitmaps" to std::cerr and changes nothing.
  Bitmap& operator&=(const Bitmap& other);

  /// A new bit set of other's length holding the union of the two, identifier 0. When the
  /// lengths differ, writes "mismatched bitmaps" to std::cerr and returns it all clear.
  [[nodiscard]] std::unique_ptr<Bitmap> operator|(const Bitmap& other) const;

  /// A new bit set of other's length holding the intersection of the two, identifier 0.
  /// When the lengths differ, writes "mismatched bitmaps" to std::cerr and returns it
  /// all clear.
  [[nodiscard]] std::unique_ptr<Bitmap> operator&(const Bitmap& other) const;

  /// Whether every set member position of this bit set is set in `other`. Only positions
  /// [0, NumBits()) are read, of both; spare bits and other's length play no part.
  /// REQUIRES: other != nullptr && other->NumBytes() >= NumBytes()
  [[nodiscard]] bool ContainedIn(const Bitmap* other) const noexcept;

  /// N11 / sqrt(ca * cb): N11 counts a's member positions set in both, ca and cb are the
  /// CountOnes totals of a and b over their whole storage. NaN when ca or cb is 0.
  /// REQUIRES: a, b != nullptr && b->NumBytes() >= a->NumBytes()
  [[nodiscard]] static double Cosine(const Bitmap* a, const Bitmap* b) noexcept;

  /// The phi coefficient of the position counts over a's member positions:
  /// (N11 N00 - N10 N01) / (((r1 r2) r3) r4), with r1 = sqrt(N11 + N10),
  /// r2 = sqrt(N11 + N01), r3 = sqrt(N00 + N01) and r4 = sqrt(N00 + N10), multiplied in
  /// exactly that order. NaN when any of the four sums is 0.
  /// REQUIRES: a, b != nullptr && b->NumBytes() >= a->NumBytes()
  [[nodiscard]] static double Correlation(const Bitmap* a, const Bitmap* b) noexcept;

  /// N11 / (N11 + N10 + N01) over a's member positions; NaN when that sum is 0.
  /// REQUIRES: a, b != nullptr && b->NumBytes() >= a->NumBytes()
  [[nodiscard]] static double Jaccard(const Bitmap* a, const Bitmap* b) noexcept;

  /// Writes one line of 8 * NumBytes() characters, "X" for a set bit and "." for a clear
  /// one, column q showing storage position q; then an end of line and a flush.
  friend std::ostream& operator<<(std::ostream& out, const Bitmap& bitmap);

 private:
  /// The new bit set of other's length that operator| (kUnite) or operator& returns.
  template <bool kUnite>
  static std::unique_ptr<Bitmap> CombineNew(const Bitmap& self, const Bitmap& other);

  int bitmapID = 0;
  int numBits = 0;
  int numBytes = 0;
  std::unique_ptr<char[], detail::StorageRelease> bitBuffer;
};

}  // namespace itemsort
