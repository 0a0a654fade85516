// Bitmap: storage, counting, rendering, set algebra and similarity measures, a word at a time.
#include <itemsort/Bitmap.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <utility>

#include "kernels.h"
#include "words.h"

namespace itemsort {

namespace {

using words::kWordBits;
using words::kWordBytes;
using words::Word;

/// The storage length for a length in bits: numBits / 8 rounded up, without the overflow of
/// (numBits + 7) / 8 near the largest int.
constexpr int StorageBytes(int numBits) noexcept { return numBits / 8 + (numBits % 8 != 0); }

/// The length in bits, checked in debug builds.
int CheckedLength(int numBits) noexcept {
  assert(numBits >= 0 && "Bitmap length must not be negative");
  return numBits;
}

static_assert(StorageBytes(0) == 0 && StorageBytes(1) == 1 && StorageBytes(8) == 1 &&
              StorageBytes(9) == 2 && StorageBytes(17) == 3 &&
              StorageBytes(2147483647) == (1 << 28));

/// The number of set bits at bit positions [from, 8 * n) of the n bytes at p.
std::uint64_t CountBitsFrom(const char* p, std::size_t n, std::uint64_t from) noexcept {
  std::size_t i = static_cast<std::size_t>(from / kWordBits) * kWordBytes;
  if (i >= n) {
    return 0;
  }
  // The first word, with the positions below `from` masked off.
  std::size_t len = std::min(kWordBytes, n - i);
  std::uint64_t total = static_cast<std::uint64_t>(std::popcount(
      words::LoadPartial(p + i, len) & ~words::LowBits(static_cast<int>(from % kWordBits))));
  i += len;
  const std::size_t fullWords = (n - i) / kWordBytes;
  total += kernels::Active().count(p + i, fullWords);
  i += fullWords * kWordBytes;
  if (i < n) {
    total += static_cast<std::uint64_t>(std::popcount(words::LoadPartial(p + i, n - i)));
  }
  return total;
}

/// The set bits over the bit positions [0, numBits) of two byte storages.
kernels::PairTotals CountPairs(const char* a, const char* b, int numBits) noexcept {
  const std::size_t fullWords = static_cast<std::size_t>(numBits / kWordBits);
  kernels::PairTotals t = kernels::Active().countPairs(a, b, fullWords);
  // The last, partial word: only member positions count, not spare bits or b's positions
  // beyond a's length.
  if (const int rest = numBits % kWordBits; rest != 0) {
    const std::size_t at = fullWords * kWordBytes;
    const Word mask = words::LowBits(rest);
    const Word x = words::LoadPartial(a + at, words::BytesFor(rest)) & mask;
    const Word y = words::LoadPartial(b + at, words::BytesFor(rest)) & mask;
    t.both += static_cast<std::uint64_t>(std::popcount(x & y));
    t.inA += static_cast<std::uint64_t>(std::popcount(x));
    t.inB += static_cast<std::uint64_t>(std::popcount(y));
  }
  return t;
}

/// Whether some bit position in [0, numBits) is set in a and clear in b.
bool AnySetOutside(const char* a, const char* b, int numBits) noexcept {
  const std::size_t fullWords = static_cast<std::size_t>(numBits / kWordBits);
  if (kernels::Active().anyOutside(a, b, fullWords)) {
    return true;
  }
  const int rest = numBits % kWordBits;
  if (rest == 0) {
    return false;
  }
  const std::size_t at = fullWords * kWordBytes;
  const Word x = words::LoadPartial(a + at, words::BytesFor(rest));
  const Word y = words::LoadPartial(b + at, words::BytesFor(rest));
  return (x & ~y & words::LowBits(rest)) != 0;
}

/// dst[k] = a[k] | b[k] (kUnite) or a[k] & b[k] for the n bytes; dst may be a.
template <bool kUnite>
void Combine(char* dst, const char* a, const char* b, std::size_t n) noexcept {
  if (kUnite) {
    kernels::Active().orBytes(dst, a, b, n);
  } else {
    kernels::Active().andBytes(dst, a, b, n);
  }
}

/// Whether the two lengths match; if not, says so on standard error.
bool SameLength(const Bitmap& a, const Bitmap& b) {
  if (a.NumBits() == b.NumBits()) {
    return true;
  }
  std::cerr << "mismatched bitmaps" << std::endl;
  return false;
}

using Storage = std::unique_ptr<char[], detail::StorageRelease>;

// Storage of 64 bytes or more starts on a 64-byte boundary, so that no vector load (and no
// load of memcmp) straddles two cache lines; smaller storage keeps the allocator's 16-byte
// alignment. Aligned operator
// new is several times slower than plain new in glibc, so the block is plain and a little
// larger, and the byte before the storage holds its distance from the block's start.
constexpr int kAlignFrom = 64;
constexpr std::size_t kLineBytes = 64;
constexpr std::size_t kSmallLead = 16;

/// n bytes of storage, their values unset.
Storage NewStorage(int n) {
  const auto bytes = static_cast<std::size_t>(n);
  const std::size_t lead = n >= kAlignFrom ? kLineBytes : kSmallLead;
  char* block = new char[bytes + lead];
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  const std::size_t skip =
      n >= kAlignFrom ? kLineBytes - static_cast<std::size_t>(address % kLineBytes) : lead;
  char* storage = block + skip;
  storage[-1] = static_cast<char>(skip);
  return Storage(storage);
}

/// Storage of its own holding a copy of the n bytes at p, or none if p holds none.
Storage CopyStorage(const char* p, int n) {
  if (p == nullptr) {
    return nullptr;
  }
  Storage copy = NewStorage(n);
  std::copy_n(p, n, copy.get());
  return copy;
}

/// n bytes of storage, all 0.
Storage ClearStorage(int n) {
  Storage storage = NewStorage(n);
  std::fill_n(storage.get(), n, char{0});
  return storage;
}

}  // namespace

void detail::StorageRelease::operator()(char* storage) const noexcept {
  if (storage != nullptr) {
    delete[](storage - static_cast<unsigned char>(storage[-1]));
  }
}

Bitmap::Bitmap(int length)
    : numBits(CheckedLength(length)),
      numBytes(StorageBytes(length)),
      bitBuffer(ClearStorage(numBytes)) {}

Bitmap::Bitmap(const Bitmap& other)
    : bitmapID(other.bitmapID),
      numBits(other.numBits),
      numBytes(other.numBytes),
      bitBuffer(CopyStorage(other.bitBuffer.get(), other.numBytes)) {}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : bitmapID(std::exchange(other.bitmapID, 0)),
      numBits(std::exchange(other.numBits, 0)),
      numBytes(std::exchange(other.numBytes, 0)),
      bitBuffer(std::move(other.bitBuffer)) {}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) {
    // Allocate before touching this bit set, so a failure leaves it as it was.
    auto fresh = CopyStorage(other.bitBuffer.get(), other.numBytes);
    bitmapID = other.bitmapID;
    numBits = other.numBits;
    numBytes = other.numBytes;
    bitBuffer = std::move(fresh);
  }
  return *this;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    bitmapID = std::exchange(other.bitmapID, 0);
    numBits = std::exchange(other.numBits, 0);
    numBytes = std::exchange(other.numBytes, 0);
    bitBuffer = std::move(other.bitBuffer);
  }
  return *this;
}

std::int64_t Bitmap::CountOnes() const noexcept {
  return static_cast<std::int64_t>(
      CountBitsFrom(bitBuffer.get(), static_cast<std::size_t>(numBytes), 0));
}

void Bitmap::Clear() noexcept { std::fill_n(bitBuffer.get(), numBytes, char{0}); }

void Bitmap::SetBit(int pos, bool value) noexcept {
  assert(pos >= 0 && pos / 8 < numBytes && "bit position outside the storage");
  char& byte = bitBuffer[static_cast<std::size_t>(pos / 8)];
  const auto mask = static_cast<unsigned char>(1U << (pos % 8));
  const auto old = static_cast<unsigned char>(byte);
  byte = static_cast<char>(value ? old | mask : old & ~mask);
}

bool Bitmap::GetBit(int pos) const noexcept {
  assert(pos >= 0 && pos / 8 < numBytes && "bit position outside the storage");
  const unsigned byte = static_cast<unsigned char>(bitBuffer[static_cast<std::size_t>(pos / 8)]);
  return ((byte >> (pos % 8)) & 1U) != 0;
}

int Bitmap::LastOne() const noexcept {
  const char* p = bitBuffer.get();
  // Positions of a loaded word continue the storage's, so the highest set bit of the
  // highest non-zero word gives the answer. The partial last word comes first.
  std::size_t at = static_cast<std::size_t>(numBytes) / kWordBytes * kWordBytes;
  Word w = words::LoadPartial(p + at, static_cast<std::size_t>(numBytes) - at);
  while (w == 0) {
    if (at == 0) {
      return -1;
    }
    at -= kWordBytes;
    w = words::Load(p + at);
  }
  return static_cast<int>(8 * at) + (kWordBits - 1 - std::countl_zero(w));
}

std::int64_t Bitmap::CountOnesAfter(int pos) const noexcept {
  assert(pos >= -1 && std::int64_t{pos} < std::int64_t{8} * numBytes &&
         "position outside [-1, 8 * numBytes)");
  return static_cast<std::int64_t>(
      CountBitsFrom(bitBuffer.get(), static_cast<std::size_t>(numBytes),
                    static_cast<std::uint64_t>(std::int64_t{pos} + 1)));
}

Bitmap& Bitmap::operator|=(const Bitmap& other) {
  if (SameLength(*this, other)) {
    Combine<true>(bitBuffer.get(), bitBuffer.get(), other.bitBuffer.get(),
                  static_cast<std::size_t>(numBytes));
  }
  return *this;
}

Bitmap& Bitmap::operator&=(const Bitmap& other) {
  if (SameLength(*this, other)) {
    Combine<false>(bitBuffer.get(), bitBuffer.get(), other.bitBuffer.get(),
                   static_cast<std::size_t>(numBytes));
  }
  return *this;
}

// The result has other's length whether or not the lengths match, and is allocated before
// they are compared. Its storage is written once: combined bytes, or zeros on a mismatch.
template <bool kUnite>
std::unique_ptr<Bitmap> Bitmap::CombineNew(const Bitmap& self, const Bitmap& other) {
  auto result = std::make_unique<Bitmap>();
  result->bitBuffer = NewStorage(other.numBytes);
  result->numBits = other.numBits;
  result->numBytes = other.numBytes;
  if (SameLength(self, other)) {
    Combine<kUnite>(result->bitBuffer.get(), other.bitBuffer.get(), self.bitBuffer.get(),
                    static_cast<std::size_t>(other.numBytes));
  } else {
    std::fill_n(result->bitBuffer.get(), result->numBytes, char{0});
  }
  return result;
}

std::unique_ptr<Bitmap> Bitmap::operator|(const Bitmap& other) const {
  return CombineNew<true>(*this, other);
}

std::unique_ptr<Bitmap> Bitmap::operator&(const Bitmap& other) const {
  return CombineNew<false>(*this, other);
}

bool Bitmap::ContainedIn(const Bitmap* other) const noexcept {
  assert(other != nullptr && other->numBytes >= numBytes &&
         "the other bit set's storage must cover this one's positions");
  return !AnySetOutside(bitBuffer.get(), other->bitBuffer.get(), numBits);
}

double Bitmap::Cosine(const Bitmap* a, const Bitmap* b) noexcept {
  assert(a != nullptr && b != nullptr && b->numBytes >= a->numBytes &&
         "b's storage must cover a's positions");
  const kernels::PairTotals c = CountPairs(a->bitBuffer.get(), b->bitBuffer.get(), a->numBits);
  // The totals are over the whole storage of each: add what lies beyond a's length.
  const auto ca = static_cast<std::int64_t>(c.inA) + a->CountOnesAfter(a->numBits - 1);
  const auto cb = static_cast<std::int64_t>(c.inB) + b->CountOnesAfter(a->numBits - 1);
  return static_cast<double>(c.both) / std::sqrt(static_cast<double>(ca * cb));
}

// The counts are at most a's numBits each and their sums at most twice that: in 64 bits
// every one is exact, as are the products.
double Bitmap::Correlation(const Bitmap* a, const Bitmap* b) noexcept {
  assert(a != nullptr && b != nullptr && b->numBytes >= a->numBytes &&
         "b's storage must cover a's positions");
  const kernels::PairTotals c = CountPairs(a->bitBuffer.get(), b->bitBuffer.get(), a->numBits);
  const auto n11 = static_cast<std::int64_t>(c.both);
  const auto n10 = static_cast<std::int64_t>(c.inA) - n11;
  const auto n01 = static_cast<std::int64_t>(c.inB) - n11;
  const std::int64_t n00 = a->numBits - n11 - n10 - n01;
  const double numerator = static_cast<double>(n11 * n00 - n10 * n01);
  const double r1 = std::sqrt(static_cast<double>(n11 + n10));
  const double r2 = std::sqrt(static_cast<double>(n11 + n01));
  const double r3 = std::sqrt(static_cast<double>(n00 + n01));
  const double r4 = std::sqrt(static_cast<double>(n00 + n10));
  // Multiplied one root at a time, left to right: another grouping differs in the last bit.
  return numerator / (((r1 * r2) * r3) * r4);
}

double Bitmap::Jaccard(const Bitmap* a, const Bitmap* b) noexcept {
  assert(a != nullptr && b != nullptr && b->numBytes >= a->numBytes &&
         "b's storage must cover a's positions");
  const kernels::PairTotals c = CountPairs(a->bitBuffer.get(), b->bitBuffer.get(), a->numBits);
  const std::uint64_t either = c.inA + c.inB - c.both;
  return static_cast<double>(c.both) / static_cast<double>(either);
}

std::ostream& operator<<(std::ostream& out, const Bitmap& bitmap) {
  // Rendered through a small buffer: one write per 512 columns, not one per bit.
  char line[512];
  std::size_t used = 0;
  for (int k = 0; k < bitmap.numBytes; ++k) {
    const auto byte = static_cast<unsigned char>(bitmap.bitBuffer[static_cast<std::size_t>(k)]);
    for (int bit = 0; bit < 8; ++bit) {
      line[used++] = ((byte >> bit) & 1U) != 0 ? 'X' : '.';
    }
    if (used == sizeof line) {
      out.write(line, static_cast<std::streamsize>(used));
      used = 0;
    }
  }
  out.write(line, static_cast<std::streamsize>(used));
  return out << std::endl;
}

}  // namespace itemsort
