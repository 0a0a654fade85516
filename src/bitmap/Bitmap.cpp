// Bitmap: storage, counting, rendering, set algebra and similarity measures, a word at a time.
#include "Bitmap.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <utility>

#include "words.h"

// std::popcount needs the popcnt instruction to be one instruction; without it (the x86-64
// baseline) it becomes a library call several times slower. The counting loops are therefore
// built twice where the toolchain can pick a version at load time (an ELF ifunc): with popcnt,
// and for the baseline. A build that already targets popcnt (-mpopcnt, -march=native) needs
// neither; -DITEMSORT_POPCNT_CLONES= turns the two versions off.
#ifndef ITEMSORT_POPCNT_CLONES
#if defined(__x86_64__) && !defined(__POPCNT__) && defined(__ELF__) && defined(__GLIBC__) && \
    defined(__has_attribute)
#if __has_attribute(target_clones)
#define ITEMSORT_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
#endif
#endif
#ifndef ITEMSORT_POPCNT_CLONES
#define ITEMSORT_POPCNT_CLONES
#endif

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
ITEMSORT_POPCNT_CLONES
std::uint64_t CountBitsFrom(const char* p, std::size_t n, std::uint64_t from) noexcept {
  std::size_t i = static_cast<std::size_t>(from / kWordBits) * kWordBytes;
  if (i >= n) {
    return 0;
  }
  // The first word, with the positions below `from` masked off.
  std::size_t len = std::min(kWordBytes, n - i);
  std::uint64_t total = static_cast<std::uint64_t>(std::popcount(
      words::LoadPartial(p + i, len) & ~words::LowBits(static_cast<int>(from % kWordBits))));
  for (i += len; i + kWordBytes <= n; i += kWordBytes) {
    total += static_cast<std::uint64_t>(std::popcount(words::Load(p + i)));
  }
  if (i < n) {
    total += static_cast<std::uint64_t>(std::popcount(words::LoadPartial(p + i, n - i)));
  }
  return total;
}

/// Counts over the bit positions [0, numBits) of two byte storages.
struct PairCounts {
  int both = 0;  ///< set in a and in b
  int inA = 0;   ///< set in a
  int inB = 0;   ///< set in b
};

ITEMSORT_POPCNT_CLONES
PairCounts CountPairs(const char* a, const char* b, int numBits) noexcept {
  const std::size_t fullWords = static_cast<std::size_t>(numBits / kWordBits);
  std::uint64_t both = 0;
  std::uint64_t inA = 0;
  std::uint64_t inB = 0;
  for (std::size_t w = 0; w < fullWords; ++w) {
    const Word x = words::Load(a + w * kWordBytes);
    const Word y = words::Load(b + w * kWordBytes);
    both += static_cast<std::uint64_t>(std::popcount(x & y));
    inA += static_cast<std::uint64_t>(std::popcount(x));
    inB += static_cast<std::uint64_t>(std::popcount(y));
  }
  // The last, partial word: only member positions count, not spare bits or b's positions
  // beyond a's length.
  if (const int rest = numBits % kWordBits; rest != 0) {
    const std::size_t at = fullWords * kWordBytes;
    const Word mask = words::LowBits(rest);
    const Word x = words::LoadPartial(a + at, words::BytesFor(rest)) & mask;
    const Word y = words::LoadPartial(b + at, words::BytesFor(rest)) & mask;
    both += static_cast<std::uint64_t>(std::popcount(x & y));
    inA += static_cast<std::uint64_t>(std::popcount(x));
    inB += static_cast<std::uint64_t>(std::popcount(y));
  }
  return {static_cast<int>(both), static_cast<int>(inA), static_cast<int>(inB)};
}

/// Whether some bit position in [0, numBits) is set in a and clear in b. Tested four words
/// at a time: one branch per 32 bytes, and a loop body the compiler can vectorise.
bool AnySetOutside(const char* a, const char* b, int numBits) noexcept {
  constexpr std::size_t kBlock = 4;
  const std::size_t fullWords = static_cast<std::size_t>(numBits / kWordBits);
  std::size_t w = 0;
  for (; w + kBlock <= fullWords; w += kBlock) {
    Word outside = 0;
    for (std::size_t k = w; k < w + kBlock; ++k) {
      outside |= words::Load(a + k * kWordBytes) & ~words::Load(b + k * kWordBytes);
    }
    if (outside != 0) {
      return true;
    }
  }
  Word outside = 0;
  for (; w < fullWords; ++w) {
    outside |= words::Load(a + w * kWordBytes) & ~words::Load(b + w * kWordBytes);
  }
  if (const int rest = numBits % kWordBits; rest != 0) {
    const std::size_t at = fullWords * kWordBytes;
    const Word x = words::LoadPartial(a + at, words::BytesFor(rest));
    const Word y = words::LoadPartial(b + at, words::BytesFor(rest));
    outside |= x & ~y & words::LowBits(rest);
  }
  return outside != 0;
}

/// dst[k] = op(a[k], b[k]) for the n bytes, a word at a time; dst may be a.
template <class Op>
void Combine(char* dst, const char* a, const char* b, std::size_t n, Op op) noexcept {
  const std::size_t fullWords = n / kWordBytes;
  for (std::size_t w = 0; w < fullWords; ++w) {
    const std::size_t at = w * kWordBytes;
    words::Store(dst + at, op(words::Load(a + at), words::Load(b + at)));
  }
  for (std::size_t i = fullWords * kWordBytes; i < n; ++i) {
    dst[i] =
        static_cast<char>(op(static_cast<unsigned char>(a[i]), static_cast<unsigned char>(b[i])));
  }
}

constexpr auto kOr = [](auto x, auto y) { return x | y; };
constexpr auto kAnd = [](auto x, auto y) { return x & y; };

/// Whether the two lengths match; if not, says so on standard error.
bool SameLength(const Bitmap& a, const Bitmap& b) {
  if (a.NumBits() == b.NumBits()) {
    return true;
  }
  std::cerr << "mismatched bitmaps" << std::endl;
  return false;
}

/// Storage of its own holding a copy of the n bytes at p, or none if p holds none.
std::unique_ptr<char[]> CopyStorage(const char* p, int n) {
  if (p == nullptr) {
    return nullptr;
  }
  auto copy = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(n));
  std::copy_n(p, n, copy.get());
  return copy;
}

}  // namespace

Bitmap::Bitmap(int numBits)
    : numBits(CheckedLength(numBits)),
      numBytes(StorageBytes(numBits)),
      bitBuffer(std::make_unique<char[]>(static_cast<std::size_t>(numBytes))) {}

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

int Bitmap::CountOnes() const noexcept {
  return static_cast<int>(CountBitsFrom(bitBuffer.get(), static_cast<std::size_t>(numBytes), 0));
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
  return ((static_cast<unsigned char>(bitBuffer[static_cast<std::size_t>(pos / 8)]) >> (pos % 8)) &
          1U) != 0;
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

int Bitmap::CountOnesAfter(int pos) const noexcept {
  assert(pos >= -1 && std::int64_t{pos} < std::int64_t{8} * numBytes &&
         "position outside [-1, 8 * numBytes)");
  return static_cast<int>(CountBitsFrom(bitBuffer.get(), static_cast<std::size_t>(numBytes),
                                        static_cast<std::uint64_t>(std::int64_t{pos} + 1)));
}

bool Bitmap::operator==(const Bitmap& other) const noexcept {
  return this == &other ||
         (numBits == other.numBits &&
          std::equal(bitBuffer.get(), bitBuffer.get() + numBytes, other.bitBuffer.get()));
}

Bitmap& Bitmap::operator|=(const Bitmap& other) {
  if (SameLength(*this, other)) {
    Combine(bitBuffer.get(), bitBuffer.get(), other.bitBuffer.get(),
            static_cast<std::size_t>(numBytes), kOr);
  }
  return *this;
}

Bitmap& Bitmap::operator&=(const Bitmap& other) {
  if (SameLength(*this, other)) {
    Combine(bitBuffer.get(), bitBuffer.get(), other.bitBuffer.get(),
            static_cast<std::size_t>(numBytes), kAnd);
  }
  return *this;
}

// The result has other's length whether or not the lengths match, and is allocated before
// they are compared.
std::unique_ptr<Bitmap> Bitmap::operator|(const Bitmap& other) const {
  auto result = std::make_unique<Bitmap>(other.numBits);
  if (SameLength(*this, other)) {
    Combine(result->bitBuffer.get(), other.bitBuffer.get(), bitBuffer.get(),
            static_cast<std::size_t>(numBytes), kOr);
  }
  return result;
}

std::unique_ptr<Bitmap> Bitmap::operator&(const Bitmap& other) const {
  auto result = std::make_unique<Bitmap>(other.numBits);
  if (SameLength(*this, other)) {
    Combine(result->bitBuffer.get(), other.bitBuffer.get(), bitBuffer.get(),
            static_cast<std::size_t>(numBytes), kAnd);
  }
  return result;
}

bool Bitmap::ContainedIn(const Bitmap* other) const noexcept {
  assert(other != nullptr && other->numBytes >= numBytes &&
         "the other bit set's storage must cover this one's positions");
  return !AnySetOutside(bitBuffer.get(), other->bitBuffer.get(), numBits);
}

double Bitmap::Cosine(const Bitmap* a, const Bitmap* b) noexcept {
  assert(a != nullptr && b != nullptr && b->numBytes >= a->numBytes &&
         "b's storage must cover a's positions");
  const PairCounts c = CountPairs(a->bitBuffer.get(), b->bitBuffer.get(), a->numBits);
  // The totals are over the whole storage of each: add what lies beyond a's length.
  const std::int64_t ca = std::int64_t{c.inA} + a->CountOnesAfter(a->numBits - 1);
  const std::int64_t cb = std::int64_t{c.inB} + b->CountOnesAfter(a->numBits - 1);
  return static_cast<double>(c.both) / std::sqrt(static_cast<double>(ca * cb));
}

double Bitmap::Correlation(const Bitmap* a, const Bitmap* b) noexcept {
  assert(a != nullptr && b != nullptr && b->numBytes >= a->numBytes &&
         "b's storage must cover a's positions");
  const PairCounts c = CountPairs(a->bitBuffer.get(), b->bitBuffer.get(), a->numBits);
  const int n11 = c.both;
  const int n10 = c.inA - c.both;
  const int n01 = c.inB - c.both;
  const int n00 = a->numBits - n11 - n10 - n01;
  // Products in 64 bits: in 32 they overflow from about 46,000 positions on.
  const double numerator = static_cast<double>(std::int64_t{n11} * n00 - std::int64_t{n10} * n01);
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
  const PairCounts c = CountPairs(a->bitBuffer.get(), b->bitBuffer.get(), a->numBits);
  const int either = c.inA + c.inB - c.both;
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
