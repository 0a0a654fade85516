// Gathering the bits of a bit set at the places a mask picks, packed from bit 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace itemsort {

/// Writes to `out`, from its bit 0 on, the bits of in[0, words) at the places
/// where masks[0, words) has a 1, in order: the bit set `in` as seen through
/// the positions the masks pick. ORs into `out`, which holds at least
/// (popcount of the masks + 63) / 64 words, all zero. Takes the processor's
/// bit-gather instruction where it has one.
/// REQUIRES: `out` does not overlap `in` or `masks`.
void CompressBits(const std::uint64_t* in, const std::uint64_t* masks, std::size_t words,
                  std::uint64_t* out) noexcept;

/// The same without the processor's instruction, a bit of the mask at a time.
void CompressBitsPortable(const std::uint64_t* in, const std::uint64_t* masks, std::size_t words,
                          std::uint64_t* out) noexcept;

}  // namespace itemsort
