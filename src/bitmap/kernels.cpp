// Bitmap's word loops: a portable version, and popcnt, AVX2 and AVX-512 versions for x86-64,
// of which the best one the processor runs is picked once, at the first call.
#include "kernels.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "words.h"

// The x86-64 versions are built from intrinsics under per-function target attributes, so the
// library still runs on a baseline x86-64 processor and needs no special compiler flags.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ITEMSORT_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace itemsort::kernels {
namespace {

using words::kWordBytes;
using words::Word;

// The portable loops over words [from, words). Always inlined, so that each targeted version
// below gets a copy of its own, built for its instruction set (popcnt in particular).

/// Bytes [from, n), `from` a multiple of 8: whole words, then single bytes.
template <bool kUnite>
[[gnu::always_inline]] inline void CombineFrom(char* dst, const char* a, const char* b,
                                               std::size_t from, std::size_t n) noexcept {
  std::size_t i = from;
  for (; i + kWordBytes <= n; i += kWordBytes) {
    const Word x = words::Load(a + i);
    const Word y = words::Load(b + i);
    words::Store(dst + i, kUnite ? x | y : x & y);
  }
  for (; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    dst[i] = static_cast<char>(kUnite ? x | y : x & y);
  }
}

[[gnu::always_inline]] inline std::uint64_t CountFrom(const char* p, std::size_t from,
                                                      std::size_t words) noexcept {
  std::uint64_t total = 0;
  for (std::size_t w = from; w < words; ++w) {
    total += static_cast<std::uint64_t>(std::popcount(words::Load(p + w * kWordBytes)));
  }
  return total;
}

[[gnu::always_inline]] inline PairTotals CountPairsFrom(const char* a, const char* b,
                                                        std::size_t from,
                                                        std::size_t words) noexcept {
  PairTotals t;
  for (std::size_t w = from; w < words; ++w) {
    const Word x = words::Load(a + w * kWordBytes);
    const Word y = words::Load(b + w * kWordBytes);
    t.both += static_cast<std::uint64_t>(std::popcount(x & y));
    t.inA += static_cast<std::uint64_t>(std::popcount(x));
    t.inB += static_cast<std::uint64_t>(std::popcount(y));
  }
  return t;
}

// Four words per test: one branch per 32 bytes.
[[gnu::always_inline]] inline bool AnyOutsideFrom(const char* a, const char* b, std::size_t from,
                                                  std::size_t words) noexcept {
  std::size_t w = from;
  for (; w + 4 <= words; w += 4) {
    Word outside = 0;
    for (std::size_t k = w; k < w + 4; ++k) {
      outside |= words::Load(a + k * kWordBytes) & ~words::Load(b + k * kWordBytes);
    }
    if (outside != 0) {
      return true;
    }
  }
  Word outside = 0;
  for (; w < words; ++w) {
    outside |= words::Load(a + w * kWordBytes) & ~words::Load(b + w * kWordBytes);
  }
  return outside != 0;
}

// The same loops as plain functions, for a given instruction set: ITEMSORT_PORTABLE_TABLE(
// name, label, attributes) defines name##Or ... and the table k##name, named label.
#define ITEMSORT_PORTABLE_TABLE(name, label, attributes)                                         \
  attributes void name##Or(char* dst, const char* a, const char* b, std::size_t n) noexcept {    \
    CombineFrom<true>(dst, a, b, 0, n);                                                          \
  }                                                                                              \
  attributes void name##And(char* dst, const char* a, const char* b, std::size_t n) noexcept {   \
    CombineFrom<false>(dst, a, b, 0, n);                                                         \
  }                                                                                              \
  attributes std::uint64_t name##Count(const char* p, std::size_t n) noexcept {                  \
    return CountFrom(p, 0, n);                                                                   \
  }                                                                                              \
  attributes PairTotals name##CountPairs(const char* a, const char* b, std::size_t n) noexcept { \
    return CountPairsFrom(a, b, 0, n);                                                           \
  }                                                                                              \
  attributes bool name##AnyOutside(const char* a, const char* b, std::size_t n) noexcept {       \
    return AnyOutsideFrom(a, b, 0, n);                                                           \
  }                                                                                              \
  constexpr Table k##name{label,        &name##Or,         &name##And,                           \
                          &name##Count, &name##CountPairs, &name##AnyOutside};

ITEMSORT_PORTABLE_TABLE(Portable, "portable", )

#ifdef ITEMSORT_X86_KERNELS
// Without popcnt (the x86-64 baseline) std::popcount is a library call several times slower.
ITEMSORT_PORTABLE_TABLE(Popcnt, "popcnt", __attribute__((target("popcnt"))))

/// `done` plus the totals of words [from, words).
[[gnu::always_inline]] inline PairTotals PlusRest(PairTotals done, const char* a, const char* b,
                                                  std::size_t from, std::size_t words) noexcept {
  const PairTotals rest = CountPairsFrom(a, b, from, words);
  return {done.both + rest.both, done.inA + rest.inA, done.inB + rest.inB};
}

#define ITEMSORT_AVX2 __attribute__((target("avx2,popcnt")))
#define ITEMSORT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vpopcntdq,avx2,popcnt")))

// AVX2: 32 bytes a vector, four vectors a step, then single vectors; the last few words go
// through the portable loops.

template <bool kUnite>
ITEMSORT_AVX2 void Combine256(char* dst, const char* a, const char* b, std::size_t n) noexcept {
  constexpr std::size_t kStep = 4 * sizeof(__m256i);
  std::size_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    for (std::size_t k = i; k < i + kStep; k += sizeof(__m256i)) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
      const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k),
                          kUnite ? _mm256_or_si256(x, y) : _mm256_and_si256(x, y));
    }
  }
  for (; i + sizeof(__m256i) <= n; i += sizeof(__m256i)) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        kUnite ? _mm256_or_si256(x, y) : _mm256_and_si256(x, y));
  }
  CombineFrom<kUnite>(dst, a, b, i, n);
}

ITEMSORT_AVX2 void Avx2Or(char* dst, const char* a, const char* b, std::size_t n) noexcept {
  Combine256<true>(dst, a, b, n);
}
ITEMSORT_AVX2 void Avx2And(char* dst, const char* a, const char* b, std::size_t n) noexcept {
  Combine256<false>(dst, a, b, n);
}

/// The bit count of every byte of v (0 to 8), by two lookups of four bits each.
ITEMSORT_AVX2 inline __m256i ByteCounts(__m256i v) noexcept {
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                         0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i low4 = _mm256_set1_epi8(0x0f);
  const __m256i low = _mm256_and_si256(v, low4);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), low4);
  return _mm256_add_epi8(_mm256_shuffle_epi8(table, low), _mm256_shuffle_epi8(table, high));
}

/// The byte counts summed into four 64-bit lanes.
ITEMSORT_AVX2 inline __m256i LaneSums(__m256i byteCounts) noexcept {
  return _mm256_sad_epu8(byteCounts, _mm256_setzero_si256());
}

ITEMSORT_AVX2 inline std::uint64_t Total(__m256i lanes) noexcept {
  const __m128i pair =
      _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(pair)) +
         static_cast<std::uint64_t>(_mm_extract_epi64(pair, 1));
}

ITEMSORT_AVX2 inline __m256i Load256(const char* p) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ITEMSORT_AVX2 std::uint64_t Avx2Count(const char* p, std::size_t words) noexcept {
  constexpr std::size_t kStep = 4 * sizeof(__m256i);
  const std::size_t n = words * kWordBytes;
  __m256i total = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    // At most 4 * 8 per byte: no byte overflows before the lane sums.
    const __m256i bytes = _mm256_add_epi8(
        _mm256_add_epi8(ByteCounts(Load256(p + i)), ByteCounts(Load256(p + i + 32))),
        _mm256_add_epi8(ByteCounts(Load256(p + i + 64)), ByteCounts(Load256(p + i + 96))));
    total = _mm256_add_epi64(total, LaneSums(bytes));
  }
  for (; i + sizeof(__m256i) <= n; i += sizeof(__m256i)) {
    total = _mm256_add_epi64(total, LaneSums(ByteCounts(Load256(p + i))));
  }
  return Total(total) + CountFrom(p, i / kWordBytes, words);
}

ITEMSORT_AVX2 PairTotals Avx2CountPairs(const char* a, const char* b, std::size_t words) noexcept {
  constexpr std::size_t kStep = 2 * sizeof(__m256i);
  const std::size_t n = words * kWordBytes;
  __m256i both = _mm256_setzero_si256();
  __m256i inA = _mm256_setzero_si256();
  __m256i inB = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    const __m256i x0 = Load256(a + i);
    const __m256i x1 = Load256(a + i + 32);
    const __m256i y0 = Load256(b + i);
    const __m256i y1 = Load256(b + i + 32);
    both = _mm256_add_epi64(both, LaneSums(_mm256_add_epi8(ByteCounts(_mm256_and_si256(x0, y0)),
                                                           ByteCounts(_mm256_and_si256(x1, y1)))));
    inA = _mm256_add_epi64(inA, LaneSums(_mm256_add_epi8(ByteCounts(x0), ByteCounts(x1))));
    inB = _mm256_add_epi64(inB, LaneSums(_mm256_add_epi8(ByteCounts(y0), ByteCounts(y1))));
  }
  for (; i + sizeof(__m256i) <= n; i += sizeof(__m256i)) {
    const __m256i x = Load256(a + i);
    const __m256i y = Load256(b + i);
    both = _mm256_add_epi64(both, LaneSums(ByteCounts(_mm256_and_si256(x, y))));
    inA = _mm256_add_epi64(inA, LaneSums(ByteCounts(x)));
    inB = _mm256_add_epi64(inB, LaneSums(ByteCounts(y)));
  }
  return PlusRest({Total(both), Total(inA), Total(inB)}, a, b, i / kWordBytes, words);
}

ITEMSORT_AVX2 bool Avx2AnyOutside(const char* a, const char* b, std::size_t words) noexcept {
  constexpr std::size_t kStep = 4 * sizeof(__m256i);
  const std::size_t n = words * kWordBytes;
  std::size_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    // andnot(y, x) is x & ~y: a's bits that b lacks.
    const __m256i outside = _mm256_or_si256(
        _mm256_or_si256(_mm256_andnot_si256(Load256(b + i), Load256(a + i)),
                        _mm256_andnot_si256(Load256(b + i + 32), Load256(a + i + 32))),
        _mm256_or_si256(_mm256_andnot_si256(Load256(b + i + 64), Load256(a + i + 64)),
                        _mm256_andnot_si256(Load256(b + i + 96), Load256(a + i + 96))));
    if (_mm256_testz_si256(outside, outside) == 0) {
      return true;
    }
  }
  for (; i + sizeof(__m256i) <= n; i += sizeof(__m256i)) {
    const __m256i outside = _mm256_andnot_si256(Load256(b + i), Load256(a + i));
    if (_mm256_testz_si256(outside, outside) == 0) {
      return true;
    }
  }
  return AnyOutsideFrom(a, b, i / kWordBytes, words);
}

constexpr Table kAvx2{"avx2", &Avx2Or, &Avx2And, &Avx2Count, &Avx2CountPairs, &Avx2AnyOutside};

// AVX-512: 64 bytes a vector and a population count per 64-bit lane in one instruction.

ITEMSORT_AVX512 inline __m512i Load512(const char* p) noexcept { return _mm512_loadu_si512(p); }

template <bool kUnite>
ITEMSORT_AVX512 void Combine512(char* dst, const char* a, const char* b, std::size_t n) noexcept {
  constexpr std::size_t kStep = 4 * sizeof(__m512i);
  std::size_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    for (std::size_t k = i; k < i + kStep; k += sizeof(__m512i)) {
      const __m512i x = Load512(a + k);
      const __m512i y = Load512(b + k);
      _mm512_storeu_si512(dst + k, kUnite ? _mm512_or_si512(x, y) : _mm512_and_si512(x, y));
    }
  }
  for (; i + sizeof(__m512i) <= n; i += sizeof(__m512i)) {
    const __m512i x = Load512(a + i);
    const __m512i y = Load512(b + i);
    _mm512_storeu_si512(dst + i, kUnite ? _mm512_or_si512(x, y) : _mm512_and_si512(x, y));
  }
  // The last bytes by one masked load, operation and store: masked-off bytes are not read.
  if (i < n) {
    const __mmask64 rest = _cvtu64_mask64(~std::uint64_t{0} >> (64 - (n - i)));
    const __m512i x = _mm512_maskz_loadu_epi8(rest, a + i);
    const __m512i y = _mm512_maskz_loadu_epi8(rest, b + i);
    _mm512_mask_storeu_epi8(dst + i, rest, kUnite ? _mm512_or_si512(x, y) : _mm512_and_si512(x, y));
  }
}

ITEMSORT_AVX512 void Avx512Or(char* dst, const char* a, const char* b, std::size_t n) noexcept {
  Combine512<true>(dst, a, b, n);
}
ITEMSORT_AVX512 void Avx512And(char* dst, const char* a, const char* b, std::size_t n) noexcept {
  Combine512<false>(dst, a, b, n);
}

// Summed through memory: GCC 12's _mm512_reduce_add_epi64 trips -Wuninitialized in its
// own header.
ITEMSORT_AVX512 inline std::uint64_t Total(__m512i lanes) noexcept {
  alignas(64) std::uint64_t lane[8];
  _mm512_store_si512(lane, lanes);
  std::uint64_t total = 0;
  for (const std::uint64_t x : lane) {
    total += x;
  }
  return total;
}

/// x & ~y. (As a ternary logic function: _mm512_andnot_si512 trips the same GCC 12 warning.)
ITEMSORT_AVX512 inline __m512i AndNot(__m512i x, __m512i y) noexcept {
  return _mm512_ternarylogic_epi64(x, y, y, 0x30);
}

ITEMSORT_AVX512 std::uint64_t Avx512Count(const char* p, std::size_t words) noexcept {
  constexpr std::size_t kStep = 2 * sizeof(__m512i);
  const std::size_t n = words * kWordBytes;
  __m512i total0 = _mm512_setzero_si512();
  __m512i total1 = _mm512_setzero_si512();
  std::size_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    total0 = _mm512_add_epi64(total0, _mm512_popcnt_epi64(Load512(p + i)));
    total1 = _mm512_add_epi64(total1, _mm512_popcnt_epi64(Load512(p + i + 64)));
  }
  if (i + sizeof(__m512i) <= n) {
    total0 = _mm512_add_epi64(total0, _mm512_popcnt_epi64(Load512(p + i)));
    i += sizeof(__m512i);
  }
  return Total(_mm512_add_epi64(total0, total1)) + CountFrom(p, i / kWordBytes, words);
}

ITEMSORT_AVX512 PairTotals Avx512CountPairs(const char* a, const char* b,
                                            std::size_t words) noexcept {
  const std::size_t n = words * kWordBytes;
  __m512i both = _mm512_setzero_si512();
  __m512i inA = _mm512_setzero_si512();
  __m512i inB = _mm512_setzero_si512();
  std::size_t i = 0;
  for (; i + sizeof(__m512i) <= n; i += sizeof(__m512i)) {
    const __m512i x = Load512(a + i);
    const __m512i y = Load512(b + i);
    both = _mm512_add_epi64(both, _mm512_popcnt_epi64(_mm512_and_si512(x, y)));
    inA = _mm512_add_epi64(inA, _mm512_popcnt_epi64(x));
    inB = _mm512_add_epi64(inB, _mm512_popcnt_epi64(y));
  }
  return PlusRest({Total(both), Total(inA), Total(inB)}, a, b, i / kWordBytes, words);
}

ITEMSORT_AVX512 bool Avx512AnyOutside(const char* a, const char* b, std::size_t words) noexcept {
  constexpr std::size_t kStep = 4 * sizeof(__m512i);
  const std::size_t n = words * kWordBytes;
  std::size_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    const __m512i outside =
        _mm512_or_si512(_mm512_or_si512(AndNot(Load512(a + i), Load512(b + i)),
                                        AndNot(Load512(a + i + 64), Load512(b + i + 64))),
                        _mm512_or_si512(AndNot(Load512(a + i + 128), Load512(b + i + 128)),
                                        AndNot(Load512(a + i + 192), Load512(b + i + 192))));
    if (_mm512_test_epi64_mask(outside, outside) != 0) {
      return true;
    }
  }
  for (; i + sizeof(__m512i) <= n; i += sizeof(__m512i)) {
    const __m512i outside = AndNot(Load512(a + i), Load512(b + i));
    if (_mm512_test_epi64_mask(outside, outside) != 0) {
      return true;
    }
  }
  return AnyOutsideFrom(a, b, i / kWordBytes, words);
}

constexpr Table kAvx512{"avx512",     &Avx512Or,         &Avx512And,
                        &Avx512Count, &Avx512CountPairs, &Avx512AnyOutside};

bool Runs(std::string_view name) noexcept {
  __builtin_cpu_init();
  if (name == "avx512") {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vpopcntdq");
  }
  if (name == "avx2") {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  }
  return name != "popcnt" || __builtin_cpu_supports("popcnt");
}

constexpr const Table* kBestFirst[] = {&kAvx512, &kAvx2, &kPopcnt, &kPortable};
#else
bool Runs(std::string_view) noexcept { return true; }

constexpr const Table* kBestFirst[] = {&kPortable};
#endif

constinit std::atomic<bool> warnedUnknownCap{false};

/// One line on standard error, once per process however many threads choose at once: the
/// variable names no version, so the choice goes on as if it were unset. A library must not
/// end its caller's process over an environment variable.
void WarnUnknownCap(std::string_view wanted) noexcept {
  if (warnedUnknownCap.exchange(true)) {
    return;
  }
  char valid[64] = "";
  std::size_t used = 0;
  for (const Table* table : kBestFirst) {
    const int n = std::snprintf(valid + used, sizeof valid - used, "%s%s", used != 0 ? ", " : "",
                                table->name);
    used = std::min(sizeof valid - 1, used + static_cast<std::size_t>(std::max(n, 0)));
  }
  // One call, so that the line reaches the unbuffered stream in one piece.
  std::fprintf(stderr,
               "itemsort::Bitmap: unknown ITEMSORT_BITMAP_KERNELS value '%.*s' (valid: %s): "
               "using the default\n",
               static_cast<int>(wanted.size()), wanted.data(), valid);
}

const Table* Select() noexcept {
  const char* cap = std::getenv("ITEMSORT_BITMAP_KERNELS");
  const std::string_view wanted = cap != nullptr ? cap : "";
  bool capKnown = false;
  for (const Table* table : kBestFirst) {
    capKnown = capKnown || wanted == table->name;
  }
  // An empty value is as good as none.
  if (!capKnown && !wanted.empty()) {
    WarnUnknownCap(wanted);
  }
  // Above the cap (an unknown name caps nothing), then the first version that runs here.
  bool belowCap = !capKnown;
  for (const Table* table : kBestFirst) {
    belowCap = belowCap || wanted == table->name;
    if (belowCap && Runs(table->name)) {
      return table;
    }
  }
  return &kPortable;
}

/// The table in use after the first call. Threads that make a first call at once all store
/// the same table.
const Table& Resolve() noexcept {
  const Table* table = Select();
  detail::active.store(table, std::memory_order_release);
  return *table;
}

void ResolveOr(char* dst, const char* a, const char* b, std::size_t n) noexcept {
  Resolve().orBytes(dst, a, b, n);
}
void ResolveAnd(char* dst, const char* a, const char* b, std::size_t n) noexcept {
  Resolve().andBytes(dst, a, b, n);
}
std::uint64_t ResolveCount(const char* p, std::size_t n) noexcept { return Resolve().count(p, n); }
PairTotals ResolveCountPairs(const char* a, const char* b, std::size_t n) noexcept {
  return Resolve().countPairs(a, b, n);
}
bool ResolveAnyOutside(const char* a, const char* b, std::size_t n) noexcept {
  return Resolve().anyOutside(a, b, n);
}

constexpr Table kResolve{"unresolved",  &ResolveOr,         &ResolveAnd,
                         &ResolveCount, &ResolveCountPairs, &ResolveAnyOutside};

}  // namespace

constinit std::atomic<const Table*> detail::active{&kResolve};

const char* ActiveVersion() noexcept {
  if (detail::active.load(std::memory_order_acquire) == &kResolve) {
    return Resolve().name;
  }
  return Active().name;
}

}  // namespace itemsort::kernels
