// Gathering masked bits: the processor's instruction where it has one, a portable loop otherwise.
#include "filter/internal/bit_compress.h"

#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Set only for x86-64 under GCC or Clang, as the code it guards needs the target attribute, the
// processor check and _pext_u64; elsewhere CompressBits always takes the portable loop.
#define ITEMSORT_HAS_GATHER_TARGET 1
#endif

namespace itemsort {
namespace {

struct PortableGather {
  std::uint64_t operator()(std::uint64_t x, std::uint64_t mask) const noexcept {
    std::uint64_t packed = 0;
    // Each round takes the lowest 1 of the mask and clears it: x = 0b1010 with mask 0b1110 reads
    // 1, 0, 1 and packs 0b101.
    for (std::uint64_t bit = 1; mask != 0; mask &= mask - 1, bit <<= 1) {
      if (x & mask & (~mask + 1)) packed |= bit;
    }
    return packed;
  }
};

// Each word's gathered bits appended where the last ended, so that they
// straddle two words of `out` when they do not fit the first.
template <class Gather>
[[gnu::always_inline]] inline void Compress(const std::uint64_t* in, const std::uint64_t* masks,
                                            std::size_t words, std::uint64_t* out,
                                            Gather gather) noexcept {
  std::size_t at = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const std::uint64_t mask = masks[w];
    // More than a shortcut: once the gathered bits fill `out` exactly, at / 64 is one past its
    // last word, and a trailing zero mask must not touch it.
    if (mask == 0) continue;
    const std::uint64_t packed = gather(in[w], mask);
    const unsigned shift = at % 64;
    out[at / 64] |= packed << shift;
    const auto count = static_cast<unsigned>(std::popcount(mask));
    // With at = 60 and count = 10, four bits land in this word and packed >> 4 puts six in the
    // next, which is touched only when bits spill over.
    if (shift != 0 && shift + count > 64) out[at / 64 + 1] |= packed >> (64 - shift);
    at += count;
  }
}

#ifdef ITEMSORT_HAS_GATHER_TARGET
struct InstructionGather {
  [[gnu::target("bmi2,popcnt")]] std::uint64_t operator()(std::uint64_t x,
                                                          std::uint64_t mask) const noexcept {
    return _pext_u64(x, mask);
  }
};

// Compress is inlined here so that its loop is built for these instructions; call it only after
// HasGatherInstruction() returns true.
[[gnu::target("bmi2,popcnt")]] void CompressWithInstruction(const std::uint64_t* in,
                                                            const std::uint64_t* masks,
                                                            std::size_t words,
                                                            std::uint64_t* out) noexcept {
  Compress(in, masks, words, out, InstructionGather{});
}

bool HasGatherInstruction() noexcept {
  // Asked once, on the first call; concurrent first calls wait for that one answer.
  static const bool has = __builtin_cpu_supports("bmi2");
  return has;
}
#endif

}  // namespace

void CompressBitsPortable(const std::uint64_t* in, const std::uint64_t* masks, std::size_t words,
                          std::uint64_t* out) noexcept {
  Compress(in, masks, words, out, PortableGather{});
}

void CompressBits(const std::uint64_t* in, const std::uint64_t* masks, std::size_t words,
                  std::uint64_t* out) noexcept {
#ifdef ITEMSORT_HAS_GATHER_TARGET
  if (HasGatherInstruction()) {
    CompressWithInstruction(in, masks, words, out);
    return;
  }
#endif
  CompressBitsPortable(in, masks, words, out);
}

}  // namespace itemsort
