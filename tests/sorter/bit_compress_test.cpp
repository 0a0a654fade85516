// Gathering masked bits: both ways against a bit-by-bit model.
#include "filter/internal/bit_compress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace itemsort {
namespace {

std::vector<std::uint64_t> GatherOneByOne(const std::vector<std::uint64_t>& in,
                                          const std::vector<std::uint64_t>& masks) {
  std::vector<std::uint64_t> out(in.size() + 1, 0);
  std::size_t at = 0;
  for (std::size_t bit = 0; bit < 64 * in.size(); ++bit) {
    if (masks[bit / 64] >> (bit % 64) & 1) {
      out[at / 64] |= (in[bit / 64] >> (bit % 64) & 1) << (at % 64);
      ++at;
    }
  }
  return out;
}

// Masks empty, full and of every density, so that the packed bits of a word
// start at every offset and straddle words of the output or fill them exactly.
TEST(BitCompressTest, BothWaysEqualGatheringBitByBit) {
  std::mt19937_64 rng(64);
  for (int round = 0; round < 400; ++round) {
    const auto words = static_cast<std::size_t>(round % 9);
    std::vector<std::uint64_t> in(words), masks(words);
    for (std::size_t w = 0; w < words; ++w) {
      in[w] = rng();
      switch (rng() % 5) {
        case 0:
          masks[w] = 0;
          break;
        case 1:
          masks[w] = ~std::uint64_t{0};
          break;
        case 2:
          masks[w] = rng() & rng() & rng();
          break;
        default:
          masks[w] = rng();
      }
    }
    const std::vector<std::uint64_t> expected = GatherOneByOne(in, masks);
    std::vector<std::uint64_t> fast(words + 1, 0), portable(words + 1, 0);
    CompressBits(in.data(), masks.data(), words, fast.data());
    CompressBitsPortable(in.data(), masks.data(), words, portable.data());
    ASSERT_EQ(fast, expected) << "round " << round;
    ASSERT_EQ(portable, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace itemsort
