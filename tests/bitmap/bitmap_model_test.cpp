// Bitmap against the bit-by-bit model: every operation on many random bit sets of random
// lengths, spare bits set among them, must give the model's results exactly. CTest runs it
// once for each version of the word loops (ITEMSORT_BITMAP_KERNELS).
#include "bitmap_model.h"

#include <gtest/gtest.h>
#include <itemsort/Bitmap.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "bitmap_test_util.h"
#include "kernels.h"

namespace itemsort {
namespace {

using model::BitmapModel;
using testing::CerrCapture;
using testing::ExpectSameDouble;
using testing::Render;

/// One random bit set held twice: by the class and by the model.
struct Twin {
  Bitmap fast;
  BitmapModel slow;
};

class BitmapModelTest : public ::testing::Test {
 protected:
  int RandomLength() {
    // Mostly short, to meet every alignment of the partial words often; now and then long.
    const int bound = Chance(0.1) ? 3000 : 200;
    return std::uniform_int_distribution<int>(0, bound)(rng_);
  }

  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  /// A random bit set of `numBits`; with `base`, every member bit of base is set too, so
  /// containment holds more often than by chance.
  Twin RandomTwin(int numBits, const BitmapModel* base = nullptr) {
    // Densities from empty to full, so all-clear and all-set cases come up.
    static constexpr double kDensities[] = {0.0, 0.02, 0.5, 0.98, 1.0};
    const double density = kDensities[std::uniform_int_distribution<int>(0, 4)(rng_)];
    const double spareDensity = Chance(0.5) ? 0.0 : 0.5;
    Twin twin{Bitmap(numBits), BitmapModel(numBits)};
    for (int q = 0; q < twin.slow.StoragePositions(); ++q) {
      const bool fromBase =
          base != nullptr && q < numBits && q < base->NumBits() && base->GetBit(q);
      if (fromBase || Chance(q < numBits ? density : spareDensity)) {
        twin.fast.SetBit(q, true);
        twin.slow.SetBit(q, true);
      }
    }
    return twin;
  }

  /// A length whose storage covers `numBits`'s: now and then the same, mostly another.
  int CoveringLength(int numBits) {
    const int least = 8 * BitmapModel::StorageBytes(numBits) - 7;
    return std::max(0, least) + std::uniform_int_distribution<int>(0, 80)(rng_);
  }

  std::mt19937_64 rng_{20240611};
};

void ExpectSame(const Bitmap& fast, const BitmapModel& slow) {
  EXPECT_EQ(fast.NumBits(), slow.NumBits());
  EXPECT_EQ(fast.NumBytes(), slow.NumBytes());
  EXPECT_EQ(Render(fast), slow.Render());
}

/// Equality, containment and the three measures of a against b, and the new bit sets of
/// a | b and b & a, all as the model gives them.
void ExpectSameReadings(const Twin& a, const Twin& b) {
  EXPECT_EQ(a.fast == b.fast, a.slow == b.slow);
  EXPECT_EQ(a.fast.ContainedIn(&b.fast), a.slow.ContainedIn(b.slow));
  ExpectSameDouble(BitmapModel::Cosine(a.slow, b.slow), Bitmap::Cosine(&a.fast, &b.fast));
  ExpectSameDouble(BitmapModel::Correlation(a.slow, b.slow), Bitmap::Correlation(&a.fast, &b.fast));
  ExpectSameDouble(BitmapModel::Jaccard(a.slow, b.slow), Bitmap::Jaccard(&a.fast, &b.fast));
  bool matched = false;
  ExpectSame(*(a.fast | b.fast), BitmapModel::Unite(a.slow, b.slow, &matched));
  ExpectSame(*(b.fast & a.fast), BitmapModel::Intersect(b.slow, a.slow, &matched));
}

// The version that a run asks for is never exceeded, so each CTest run compares the version
// it names (or a lower one, on a processor without it) with the model.
TEST(BitmapKernels, RequestedVersionCapsTheChoice) {
  constexpr std::string_view kBestFirst[] = {"avx512", "avx2", "popcnt", "portable"};
  const char* requested = std::getenv("ITEMSORT_BITMAP_KERNELS");
  const std::string_view active = kernels::ActiveVersion();
  bool seenCap = requested == nullptr;
  bool activeAllowed = false;
  for (const std::string_view version : kBestFirst) {
    seenCap = seenCap || version == requested;
    activeAllowed = activeAllowed || (seenCap && version == active);
  }
  EXPECT_TRUE(activeAllowed) << "asked for " << (requested ? requested : "any") << ", got "
                             << active;
  ::testing::Test::RecordProperty("kernels", std::string(active));
}

TEST_F(BitmapModelTest, SingleBitSetOperations) {
  for (int trial = 0; trial < 600; ++trial) {
    Twin t = RandomTwin(RandomLength());
    SCOPED_TRACE(::testing::Message()
                 << "trial " << trial << ", " << t.slow.NumBits() << " bits: " << t.slow.Render());
    ExpectSame(t.fast, t.slow);
    EXPECT_EQ(t.fast.CountOnes(), t.slow.CountOnes());
    EXPECT_EQ(t.fast.LastOne(), t.slow.LastOne());
    for (int p = -1; p < t.slow.StoragePositions(); ++p) {
      ASSERT_EQ(t.fast.CountOnesAfter(p), t.slow.CountOnesAfter(p)) << "after " << p;
      if (p >= 0) {
        ASSERT_EQ(t.fast.GetBit(p), t.slow.GetBit(p)) << "bit " << p;
      }
    }
    const Bitmap copy(t.fast);
    EXPECT_TRUE(copy == t.fast);
    if (t.slow.StoragePositions() > 0) {
      const int q = std::uniform_int_distribution<int>(0, t.slow.StoragePositions() - 1)(rng_);
      t.fast.SetBit(q, !t.slow.GetBit(q));
      t.slow.SetBit(q, !t.slow.GetBit(q));
      ExpectSame(t.fast, t.slow);
      EXPECT_EQ(t.fast.LastOne(), t.slow.LastOne());
      EXPECT_FALSE(copy == t.fast);
    }
    t.fast.Clear();
    t.slow.Clear();
    ExpectSame(t.fast, t.slow);
  }
}

TEST_F(BitmapModelTest, EqualLengthPairs) {
  for (int trial = 0; trial < 600; ++trial) {
    const int numBits = RandomLength();
    Twin a = RandomTwin(numBits);
    Twin b = RandomTwin(numBits, Chance(0.3) ? &a.slow : nullptr);
    if (Chance(0.1)) {
      b = Twin{a.fast, a.slow};
    }
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << numBits << " bits\na: "
                                      << a.slow.Render() << "b: " << b.slow.Render());
    CerrCapture cerr;
    ExpectSameReadings(a, b);
    ExpectSameReadings(b, a);
    Bitmap united = a.fast;
    united |= b.fast;
    BitmapModel unitedModel = a.slow;
    unitedModel.UniteWith(b.slow);
    ExpectSame(united, unitedModel);
    a.fast &= b.fast;
    a.slow.IntersectWith(b.slow);
    ExpectSame(a.fast, a.slow);
    EXPECT_EQ(cerr.Text(), "");
  }
}

// Lengths that differ: the measures and containment read a's member positions of a b whose
// storage covers them; the combining operators refuse, once each.
TEST_F(BitmapModelTest, PairsOfDifferentLengths) {
  for (int trial = 0; trial < 600; ++trial) {
    const int numBits = RandomLength();
    const Twin a = RandomTwin(numBits);
    const int otherBits = CoveringLength(numBits);
    const Twin b = RandomTwin(otherBits, Chance(0.3) ? &a.slow : nullptr);
    SCOPED_TRACE(::testing::Message()
                 << "trial " << trial << ", " << numBits << " and " << otherBits
                 << " bits\na: " << a.slow.Render() << "b: " << b.slow.Render());
    CerrCapture cerr;
    ExpectSameReadings(a, b);
    Bitmap target = a.fast;
    target |= b.fast;
    target &= b.fast;
    BitmapModel targetModel = a.slow;
    targetModel.UniteWith(b.slow);
    targetModel.IntersectWith(b.slow);
    ExpectSame(target, targetModel);
    const std::string once = numBits == otherBits ? "" : "mismatched bitmaps\n";
    EXPECT_EQ(cerr.Text(), once + once + once + once);
  }
}

}  // namespace
}  // namespace itemsort
