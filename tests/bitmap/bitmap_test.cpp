// Bitmap edge cases: storage and word boundaries, spare bits, copies and moves, the combining
// operators with their mismatch line, containment, and the measures' exact values.
#include <gtest/gtest.h>
#include <itemsort/Bitmap.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bitmap_test_util.h"

namespace itemsort {
namespace {

using testing::Bits;
using testing::CerrCapture;
using testing::ExpectSameDouble;
using testing::Make;
using testing::Render;

// The expected value where a measure is undefined. NaN compares unequal even to itself, so
// EXPECT_EQ(kNaN, kNaN) would fail; results expected to be NaN go through ExpectSameDouble
// instead.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Lengths on both sides of byte and word boundaries.
const std::vector<int> kBoundaryLengths = {0, 1, 7, 8, 9, 63, 64, 65, 130};

// Because this compiles, oneCount is usable in constant expressions. The samples are easy to check
// by hand: 7 is 0b111, so 3, and 128 has only its top bit set, so 1.
static_assert(Bitmap::oneCount[0] == 0 && Bitmap::oneCount[7] == 3 && Bitmap::oneCount[128] == 1 &&
              Bitmap::oneCount[255] == 8);

TEST(BitmapOneCount, HoldsTheBitCountOfEveryByte) {
  // The index is unsigned because std::popcount accepts no signed type.
  for (unsigned k = 0; k < 256; ++k) {
    EXPECT_EQ(Bitmap::oneCount[k], std::popcount(k)) << "byte " << k;
  }
}

TEST(BitmapStorage, LengthGivesStorageBytesAndAClearLine) {
  // The byte count is the length divided by 8, rounded up: 17 bits take 3 bytes. It is not padded
  // to a whole word, since 65 bits report 9 bytes and not 16.
  const struct {
    int numBits;
    int numBytes;
  } cases[] = {{0, 0},  {1, 1},  {7, 1},  {8, 1},  {9, 2},   {16, 2},
               {17, 3}, {63, 8}, {64, 8}, {65, 9}, {130, 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numBits);
    const Bitmap bitmap(c.numBits);
    EXPECT_EQ(bitmap.NumBits(), c.numBits);
    EXPECT_EQ(bitmap.NumBytes(), c.numBytes);
    EXPECT_EQ(bitmap.GetID(), 0);
    EXPECT_EQ(bitmap.CountOnes(), 0);
    EXPECT_EQ(bitmap.LastOne(), -1);
    // Position -1 is the lowest one allowed and means "before the first bit", so the count covers
    // the whole storage.
    EXPECT_EQ(bitmap.CountOnesAfter(-1), 0);
    // Render prints one mark per storage bit and not per member position, then a newline: length 9
    // gives 16 dots.
    EXPECT_EQ(Render(bitmap), std::string(8 * static_cast<std::size_t>(c.numBytes), '.') + "\n");
  }
}

TEST(BitmapStorage, LargestLengthReachesTheLastIntPosition) {
  constexpr int kMax = std::numeric_limits<int>::max();
  Bitmap bitmap(kMax);
  // Rounding 2^31 - 1 bits up gives 2^28 bytes, which is 2^31 positions, so the highest position
  // still fits an int. Adding 7 to this length in int arithmetic would overflow. A wrong size ends
  // the test here, before the writes at the far end of the storage.
  ASSERT_EQ(bitmap.NumBytes(), 1 << 28);
  bitmap.SetBit(kMax - 1, true);
  bitmap.SetBit(kMax, true);  // the one spare bit
  EXPECT_EQ(bitmap.LastOne(), kMax);
  EXPECT_EQ(bitmap.CountOnes(), 2);
  EXPECT_EQ(bitmap.CountOnesAfter(kMax - 1), 1);
  EXPECT_EQ(bitmap.CountOnesAfter(kMax), 0);
  // Only position kMax - 1 lies within the length, so this is 1 / 1; the spare bit takes no part
  // in Jaccard.
  EXPECT_EQ(Bitmap::Jaccard(&bitmap, &bitmap), 1.0);
}

// GCC announces its sanitizers through macros, Clang through __has_feature. The feature query sits
// inside its own branch because a compiler without __has_feature could not parse the call; there
// the branch is dropped unread.
bool UnderSanitizers() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
  return __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
  return false;
#endif
}

// Every storage bit of the largest bit set set: 2^31 of them, one more than an int holds,
// and the measures' sums of two counts near 2^32. (256 MB, and 2^31 calls of SetBit.)
TEST(BitmapStorage, CountsOfTheFullLargestBitSetNeedMoreThanAnInt) {
  if (UnderSanitizers()) {
    // GTEST_SKIP returns from the test body, so it has to come before the 256 MB are allocated.
    GTEST_SKIP() << "2^31 checked calls take minutes under the sanitizers";
  }
  constexpr int kMax = std::numeric_limits<int>::max();
  Bitmap bitmap(kMax);
  // The loop must stop short of kMax: with <= the condition would hold for every int and ++pos
  // would overflow. Position kMax is set separately further down.
  for (int pos = 0; pos < kMax; ++pos) {
    bitmap.SetBit(pos, true);
  }
  EXPECT_EQ(bitmap.CountOnes(), kMax);
  EXPECT_EQ(Bitmap::Jaccard(&bitmap, &bitmap), 1.0);
  ExpectSameDouble(kNaN, Bitmap::Correlation(&bitmap, &bitmap));  // no clear position
  bitmap.SetBit(kMax, true);                                      // the spare bit
  // The 1 is widened before the shift because 2^31 does not fit an int.
  EXPECT_EQ(bitmap.CountOnes(), std::int64_t{1} << 31);
  EXPECT_EQ(bitmap.CountOnesAfter(-1), std::int64_t{1} << 31);
  EXPECT_EQ(bitmap.CountOnesAfter(kMax - 1), 1);
  EXPECT_EQ(bitmap.LastOne(), kMax);
}

// A length that reaches every part of the word loops: steps of four 64-byte vectors, single
// vectors, single words and a partial word. A bit at any position must be seen by every
// operation, whichever part of its loop reads it.
TEST(BitmapLong, EveryPositionIsSeenByEveryLoop) {
  // 2048 + 512 + 192 + 13 = 2765 positions: one step of four 512-bit vectors, then 512 bits for
  // single vectors (one of 64 bytes or two of 32), three 64-bit words and 13 bits of a partial
  // word. Removing a term would leave one of those loops without input.
  const int numBits = 4 * 512 + 2 * 256 + 3 * 64 + 13;
  Bitmap full(numBits);
  for (int pos = 0; pos < numBits; ++pos) {
    full.SetBit(pos, true);
  }
  const Bitmap none(numBits);
  // One shared bit and totals of 1 and 2765 give 1 / sqrt(1 * 2765). ASSERT_EQ on doubles allows
  // no tolerance, so Cosine has to agree to the last bit.
  const double cosineOfOne = 1 / std::sqrt(static_cast<double>(numBits));
  for (int pos = 0; pos < numBits; ++pos) {
    SCOPED_TRACE(pos);
    Bitmap one(numBits);
    one.SetBit(pos, true);
    // hole is the exact complement of one within the length. That fixes all the results below:
    // their union is full, their intersection is none and their Jaccard value is 0 / 2765.
    Bitmap hole = full;
    hole.SetBit(pos, false);
    // The checks are ASSERTs so that the test ends at the first bad position; a broken loop would
    // otherwise report failures for thousands of positions.
    ASSERT_EQ(one.CountOnes(), 1);
    // At pos 0 this passes -1, the lowest allowed argument.
    ASSERT_EQ(one.CountOnesAfter(pos - 1), 1);
    ASSERT_EQ(one.CountOnesAfter(pos), 0);
    ASSERT_EQ(hole.CountOnes(), numBits - 1);
    ASSERT_TRUE(one.ContainedIn(&full));
    ASSERT_FALSE(one.ContainedIn(&hole));
    ASSERT_FALSE(full.ContainedIn(&hole));
    ASSERT_EQ(Bitmap::Jaccard(&one, &hole), 0.0);
    ASSERT_EQ(Bitmap::Cosine(&one, &full), cosineOfOne);
    ASSERT_FALSE(one == none);
    ASSERT_TRUE(*(one | hole) == full);
    ASSERT_TRUE(*(one & hole) == none);
    // The assigning operators change their left side, so they work on fresh copies; full in
    // particular is needed unchanged in the next round.
    Bitmap united = hole;
    united |= one;
    ASSERT_TRUE(united == full);
    Bitmap common = full;
    common &= one;
    ASSERT_TRUE(common == one);
  }
}

TEST(BitmapStorage, DefaultConstructedActsAsLengthZero) {
  const Bitmap empty;
  EXPECT_EQ(empty.GetID(), 0);
  EXPECT_EQ(empty.NumBits(), 0);
  EXPECT_EQ(empty.NumBytes(), 0);
  EXPECT_EQ(empty.CountOnes(), 0);
  EXPECT_EQ(empty.LastOne(), -1);
  EXPECT_EQ(empty.CountOnesAfter(-1), 0);
  EXPECT_EQ(Render(empty), "\n");
  // Equality compares lengths and storage, so having no storage must count the same as having a
  // length of 0.
  EXPECT_TRUE(empty == Bitmap(0));
}

// Every single storage position, then every position set, across word boundaries: the
// masks of the partial words must neither drop nor invent a bit.
TEST(BitmapBits, SinglePositionsAndFullStorageAtBoundaryLengths) {
  for (const int numBits : kBoundaryLengths) {
    SCOPED_TRACE(numBits);
    // Spare bits are included: length 9 has 16 positions and length 65 has 72. Length 0 has none,
    // so the loops that set bits don't run for it.
    const int positions = 8 * Bitmap(numBits).NumBytes();
    for (int k = 0; k < positions; ++k) {
      SCOPED_TRACE(k);
      Bitmap one(numBits);
      one.SetBit(k, true);
      EXPECT_TRUE(one.GetBit(k));
      EXPECT_EQ(one.CountOnes(), 1);
      EXPECT_EQ(one.LastOne(), k);
      EXPECT_EQ(one.CountOnesAfter(k - 1), 1);
      EXPECT_EQ(one.CountOnesAfter(k), 0);
      EXPECT_EQ(Render(one)[static_cast<std::size_t>(k)], 'X');
      one.SetBit(k, false);
      // Clearing the bit must bring back a state equal to a new bitmap. As equality reads the
      // spare bits too, a stray bit left anywhere in the storage would show.
      EXPECT_EQ(one, Bitmap(numBits));
    }
    Bitmap full(numBits);
    for (int k = 0; k < positions; ++k) {
      full.SetBit(k, true);
    }
    EXPECT_EQ(full.CountOnes(), positions);
    EXPECT_EQ(full.LastOne(), positions - 1);
    // After p come the positions p + 1 to positions - 1. For length 65, p = 63 leaves 72 - 1 - 63
    // = 8. At length 0 the loop still runs once, with p = -1, and expects 0.
    for (int p = -1; p < positions; ++p) {
      EXPECT_EQ(full.CountOnesAfter(p), positions - 1 - p) << "after " << p;
    }
  }
}

TEST(BitmapBits, SetReadCountAndClearOneByOne) {
  Bitmap bitmap(10);
  EXPECT_EQ(Render(bitmap), "................\n");
  bitmap.SetBit(0, true);
  bitmap.SetBit(9, true);
  bitmap.SetBit(9, true);  // setting a set bit changes nothing
  EXPECT_EQ(Render(bitmap), "X........X......\n");
  EXPECT_EQ(bitmap.CountOnes(), 2);
  EXPECT_EQ(bitmap.LastOne(), 9);
  EXPECT_EQ(bitmap.CountOnesAfter(-1), 2);
  EXPECT_EQ(bitmap.CountOnesAfter(0), 1);
  EXPECT_EQ(bitmap.CountOnesAfter(9), 0);
  bitmap.SetBit(9, false);
  EXPECT_TRUE(bitmap.GetBit(0));
  EXPECT_FALSE(bitmap.GetBit(9));
  EXPECT_EQ(bitmap.LastOne(), 0);
}

TEST(BitmapBits, CountOnesAfterLeavesOutTheBitsUpToThePosition) {
  const Bitmap bitmap = Make({10, {3, 5, 8}});
  const struct {
    // The position itself is not counted: with bits 3, 5 and 8 set, pos 2 gives 3 and pos 3 gives
    // 2. The last case, 15, is the highest storage position of a 10-bit set.
    int pos;
    int count;
  } cases[] = {{-1, 3}, {2, 3}, {3, 2}, {4, 2}, {7, 1}, {8, 0}, {15, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(bitmap.CountOnesAfter(c.pos), c.count) << "after " << c.pos;
  }
}

TEST(BitmapBits, SpareBitIsSeenByTheByteWiseOperations) {
  Bitmap bitmap(10);
  bitmap.SetID(4);
  // Position 12 is past the length of 10 but inside the two storage bytes, so setting it is
  // allowed.
  bitmap.SetBit(12, true);
  EXPECT_TRUE(bitmap.GetBit(12));
  EXPECT_EQ(bitmap.CountOnes(), 1);
  EXPECT_EQ(bitmap.LastOne(), 12);
  EXPECT_EQ(bitmap.CountOnesAfter(11), 1);
  EXPECT_EQ(Render(bitmap), "............X...\n");
  EXPECT_FALSE(bitmap == Bitmap(10));
  // Clear zeroes the whole storage, spare bits included, and keeps the length and the identifier.
  // If the spare bit survived, the final comparison with a new bitmap would fail.
  bitmap.Clear();
  EXPECT_EQ(bitmap.CountOnes(), 0);
  EXPECT_EQ(bitmap.LastOne(), -1);
  EXPECT_EQ(bitmap.NumBits(), 10);
  EXPECT_EQ(bitmap.GetID(), 4);
  EXPECT_TRUE(bitmap == Bitmap(10));
}

/// Two bit sets and the yes-or-no answer expected of them.
struct PairCase {
  const char* name;
  // The bit set the tested method is called on; b is its argument. The distinction matters for
  // ContainedIn, where swapping them asks a different question.
  Bits a;
  Bits b;
  bool expected;
};

TEST(BitmapEquality, LengthAndEveryStorageBitDecideNotTheIdentifier) {
  const PairCase cases[] = {
      {"two of length 0", {0, {}}, {0, {}}, true},
      {"7 and 8 bits, one byte each", {7, {}}, {8, {}}, false},
      {"9 and 16 bits, two bytes each", {9, {}}, {16, {}}, false},
      {"same bits", {10, {1, 5}}, {10, {1, 5}}, true},
      {"one spare bit differs", {10, {1}}, {10, {1, 12}}, false},
      {"last bit of a long one differs", {130, {0, 129}}, {130, {0, 128}}, false},
      {"same bits past a word", {130, {64, 129}}, {130, {64, 129}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap a = Make(c.a);
    Bitmap b = Make(c.b);
    // Different identifiers on both sides make the cases expected to be equal fail if operator==
    // ever looks at them.
    a.SetID(1);
    b.SetID(2);
    EXPECT_EQ(a == b, c.expected);
    EXPECT_EQ(b == a, c.expected);
    EXPECT_TRUE(a == a);
  }
}

// Copies own their storage; moves hand it over and leave the source empty.
TEST(BitmapCopy, CopiesAreIndependent) {
  // 130 bits take 17 bytes, or 136 positions, so 131 is a spare bit. Comparing renderings below
  // therefore also shows that spare bits are copied.
  Bitmap source = Make({130, {0, 64, 129, 131}});
  source.SetID(7);

  Bitmap copy(source);
  EXPECT_EQ(copy.GetID(), 7);
  EXPECT_EQ(copy.NumBits(), 130);
  EXPECT_EQ(Render(copy), Render(source));
  // Each side is changed at a position the other is then asked about. With a shared buffer, bit 5
  // would appear in source or bit 0 would vanish from copy.
  copy.SetBit(5, true);
  source.SetBit(0, false);
  EXPECT_FALSE(source.GetBit(5));
  EXPECT_TRUE(copy.GetBit(0));

  // The target starts with 2 bytes and must end with 17, so the assignment has to replace the
  // storage as well as its contents.
  Bitmap target = Make({9, {8}});
  target = source;
  EXPECT_EQ(target.GetID(), 7);
  EXPECT_EQ(target.NumBits(), 130);
  EXPECT_EQ(target.NumBytes(), 17);
  EXPECT_EQ(Render(target), Render(source));
  target.SetBit(1, true);
  EXPECT_FALSE(source.GetBit(1));

  const std::string before = Render(target);
  // Assigning through a reference makes this a self-assignment without spelling target = target,
  // which compilers may warn about. An operator that released its storage before copying would
  // lose the bits here.
  Bitmap& alias = target;
  target = alias;
  EXPECT_EQ(Render(target), before);
  EXPECT_EQ(target.GetID(), 7);

  Bitmap fromDefault;
  fromDefault = source;
  EXPECT_EQ(Render(fromDefault), Render(source));
  // Now the other direction: a set with 17 bytes takes the value of an empty one and must give up
  // its length and storage.
  Bitmap toDefault = source;
  toDefault = Bitmap();
  EXPECT_EQ(toDefault.NumBytes(), 0);
}

TEST(BitmapCopy, MovesLeaveTheSourceWithoutStorage) {
  // A moved-from bitmap must look like a default-constructed one, identifier included, and
  // counting and printing must still work on it.
  auto expectEmpty = [](const Bitmap& moved) {
    EXPECT_EQ(moved.NumBits(), 0);
    EXPECT_EQ(moved.NumBytes(), 0);
    EXPECT_EQ(moved.GetID(), 0);
    EXPECT_EQ(moved.CountOnes(), 0);
    EXPECT_EQ(Render(moved), "\n");
  };
  Bitmap source = Make({65, {0, 64, 70}});
  source.SetID(3);
  // The text is saved before the move, because source no longer holds these bits afterwards. Bit
  // 70 is a spare one, as 65 bits take 9 bytes, so moves must carry spare bits along too.
  const std::string bits = Render(source);

  Bitmap moved(std::move(source));
  EXPECT_EQ(Render(moved), bits);
  EXPECT_EQ(moved.GetID(), 3);
  expectEmpty(source);  // NOLINT(bugprone-use-after-move): the moved-from state is the point

  Bitmap target = Make({8, {1}});
  target = std::move(moved);
  EXPECT_EQ(Render(target), bits);
  EXPECT_EQ(target.NumBits(), 65);
  expectEmpty(moved);  // NOLINT(bugprone-use-after-move)

  Bitmap& alias = target;
  // A move normally empties its source, but here source and target are one object, so the operator
  // has to notice this and keep the bits.
  target = std::move(alias);
  EXPECT_EQ(Render(target), bits);

  source = target;  // a moved-from bit set is usable again
  EXPECT_TRUE(source == target);
}

enum class Op { kOrAssign, kAndAssign, kOr, kAnd };

// The switch has no default, so a compiler's switch warnings can point out an operator added to Op
// but not here. The last return serves values that match no enumerator.
const char* Name(Op op) {
  switch (op) {
    case Op::kOrAssign:
      return "|=";
    case Op::kAndAssign:
      return "&=";
    case Op::kOr:
      return "|";
    case Op::kAnd:
      return "&";
  }
  return "?";
}

// For the in-place operators `expected` is this bit set afterwards, for the others the new
// one; every case checks the operand(s) left alone and the mismatch line, once or not at all.
TEST(BitmapAlgebra, CombiningOperators) {
  const struct {
    Op op;
    Bits self;
    Bits other;
    // On mismatched lengths the assigning operators leave self as it was, while | and & return an
    // all-clear set with the right operand's length: 9 bits | 16 bits gives 16 clear bits.
    Bits expected;
    // Decided by the lengths and not by the storage size: 9 and 16 bits both take two bytes and
    // still mismatch.
    bool mismatch;
  } cases[] = {
      {Op::kOrAssign, {8, {0, 2}}, {8, {0, 1}}, {8, {0, 1, 2}}, false},
      {Op::kAndAssign, {8, {0, 2}}, {8, {0, 1}}, {8, {0}}, false},
      {Op::kOr, {8, {0, 2}}, {8, {0, 1}}, {8, {0, 1, 2}}, false},
      {Op::kAnd, {8, {0, 2}}, {8, {0, 1}}, {8, {0}}, false},
      // Two storage bytes each, yet the lengths don't match.
      {Op::kOrAssign, {9, {1}}, {16, {2}}, {9, {1}}, true},
      {Op::kAndAssign, {9, {1}}, {16, {1}}, {9, {1}}, true},
      {Op::kOr, {9, {1}}, {16, {2}}, {16, {}}, true},
      {Op::kAnd, {9, {1}}, {16, {1}}, {16, {}}, true},
      {Op::kAnd, {8, {3}}, {12, {3}}, {12, {}}, true},
      {Op::kOrAssign, {0, {}}, {0, {}}, {0, {}}, false},
      {Op::kAndAssign, {0, {}}, {0, {}}, {0, {}}, false},
      {Op::kOr, {0, {}}, {0, {}}, {0, {}}, false},
      {Op::kAnd, {0, {}}, {0, {}}, {0, {}}, false},
      // Spare bits combine like any other bit.
      {Op::kOr, {4, {0, 6}}, {4, {0}}, {4, {0, 6}}, false},
      {Op::kAndAssign, {4, {0, 6, 7}}, {4, {6}}, {4, {6}}, false},
      // Whole words and the partial last word.
      {Op::kOrAssign,
       {130, {0, 63, 129, 130}},
       {130, {1, 64, 135}},
       {130, {0, 1, 63, 64, 129, 130, 135}},
       false},
      {Op::kAnd,
       {130, {0, 63, 64, 129, 135}},
       {130, {63, 64, 128, 135}},
       {130, {63, 64, 135}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.self.numBits << " bits " << Name(c.op) << " " << c.other.numBits << " bits");
    Bitmap self = Make(c.self);
    const Bitmap other = Make(c.other);
    // A nonzero identifier separates the two kinds of operator: the assigning ones must keep 5,
    // while a newly made result must have 0.
    self.SetID(5);
    const std::string selfBefore = Render(self);
    const std::string otherBefore = Render(other);
    const Bitmap expected = Make(c.expected);

    // The capture starts after the operands are built and ends with this round, so its text
    // belongs to this one operation.
    CerrCapture cerr;
    switch (c.op) {
      case Op::kOrAssign:
      case Op::kAndAssign: {
        // The operators must return self by reference; comparing the addresses would expose a
        // returned copy.
        Bitmap& result = c.op == Op::kOrAssign ? (self |= other) : (self &= other);
        EXPECT_EQ(&result, &self);
        EXPECT_TRUE(self == expected);
        // The two checks complement each other: equality includes the length, which the text can't
        // show, since 9 and 16 bits both print 16 marks. The text in turn shows which bits are
        // wrong when a case fails.
        EXPECT_EQ(Render(self), Render(expected));
        EXPECT_EQ(self.GetID(), 5);
        break;
      }
      case Op::kOr:
      case Op::kAnd: {
        const std::unique_ptr<Bitmap> result = c.op == Op::kOr ? (self | other) : (self & other);
        // An ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(*result == expected);
        EXPECT_EQ(Render(*result), Render(expected));
        EXPECT_EQ(result->GetID(), 0);
        EXPECT_EQ(Render(self), selfBefore);
        break;
      }
    }
    EXPECT_EQ(Render(other), otherBefore);
    // The whole captured text is compared, so a line printed twice, or printed for matching
    // lengths, fails as well.
    EXPECT_EQ(cerr.Text(), c.mismatch ? "mismatched bitmaps\n" : "");
  }
}

TEST(BitmapAlgebra, ContainedInReadsOnlyThisBitSetsMemberPositions) {
  // a is the set asked about and b the one that may contain it. b is at least as long as a in each
  // case, because ContainedIn requires its argument to cover its own length.
  const PairCase cases[] = {
      {"shorter subset", {4, {0, 3}}, {8, {0, 3, 5}}, true},
      {"superset", {8, {0, 3, 5}}, {8, {0, 3}}, false},
      {"length 0 in anything", {0, {}}, {8, {}}, true},
      {"other's positions past this length unread", {4, {1}}, {8, {1, 6}}, true},
      {"own spare bit unread", {4, {0, 6}}, {4, {0}}, true},
      {"other's spare bit unread", {4, {3}}, {4, {7}}, false},
      {"last position of a full word", {64, {63}}, {64, {62}}, false},
      {"first position of a partial word", {65, {64}}, {65, {}}, false},
      {"equal across words", {130, {0, 64, 129}}, {130, {0, 64, 129}}, true},
      {"missing at the very end", {130, {0, 129}}, {130, {0, 128}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap self = Make(c.a);
    const Bitmap other = Make(c.b);
    EXPECT_EQ(self.ContainedIn(&other), c.expected);
  }
}

using Measure = double (*)(const Bitmap*, const Bitmap*);

struct MeasureCase {
  const char* name;
  // The measures are static members, so their addresses are plain function pointers and one table
  // can serve all three.
  Measure measure;
  Bits a;
  Bits b;  // numBits -1: b is a itself
  double expected;
};

// Cosine divides by totals taken over the whole storage: {0, 6} of length 4 against {0} gives 1 /
// sqrt(2 * 1). Jaccard and Correlation count only positions within a's length. For the 8-bit
// correlation, {0, 1, 2} against {0, 1}, N11 = 2, N10 = 1, N01 = 0 and N00 = 5, so the value is (2
// * 5 - 1 * 0) / sqrt(3 * 5 * 2 * 6) = 10 / sqrt(180), about 0.745.
const MeasureCase kMeasureCases[] = {
    {"cosine, half shared", &Bitmap::Cosine, {4, {0, 1}}, {4, {0, 2}}, 0.5},
    {"cosine, one in three", &Bitmap::Cosine, {4, {0, 1, 2}}, {4, {0}}, 0.5773502691896258},
    {"cosine, itself", &Bitmap::Cosine, {10, {1, 5, 9}}, {-1, {}}, 1.0},
    {"cosine, nothing shared", &Bitmap::Cosine, {4, {0}}, {4, {1}}, 0.0},
    {"cosine, a empty", &Bitmap::Cosine, {4, {}}, {4, {1}}, kNaN},
    {"cosine, b empty", &Bitmap::Cosine, {4, {1}}, {4, {}}, kNaN},
    {"cosine, b's total past a's length",
     &Bitmap::Cosine,
     {8, {0}},
     {16, {0, 9}},
     0.7071067811865475},
    {"cosine, a's spare bit in its total",
     &Bitmap::Cosine,
     {4, {0, 6}},
     {4, {0}},
     0.7071067811865475},
    {"cosine, across words with a spare bit",
     &Bitmap::Cosine,
     {130, {0, 64, 129, 130}},
     {130, {64, 129, 131}},
     0.5773502691896258},  // 2 / sqrt(4 * 3)
    {"jaccard, one of three", &Bitmap::Jaccard, {4, {0, 1}}, {4, {1, 2}}, 0.3333333333333333},
    {"jaccard, two of three", &Bitmap::Jaccard, {8, {0, 1, 2}}, {8, {0, 1}}, 0.6666666666666666},
    {"jaccard, b past a's length unread", &Bitmap::Jaccard, {8, {0}}, {16, {0, 9}}, 1.0},
    {"jaccard, a empty", &Bitmap::Jaccard, {4, {}}, {4, {1}}, 0.0},
    {"jaccard, both empty", &Bitmap::Jaccard, {4, {}}, {4, {}}, kNaN},
    {"jaccard, spare bits unread", &Bitmap::Jaccard, {4, {6}}, {4, {7}}, kNaN},
    {"jaccard, length 0", &Bitmap::Jaccard, {0, {}}, {0, {}}, kNaN},
    {"jaccard, across words", &Bitmap::Jaccard, {130, {0, 64, 129}}, {130, {5, 64, 129}}, 0.5},
    {"correlation, opposite", &Bitmap::Correlation, {2, {0}}, {2, {1}}, -1.0},
    {"correlation, one of each kind", &Bitmap::Correlation, {4, {0, 1}}, {4, {0, 2}}, 0.0},
    {"correlation, 8 bits", &Bitmap::Correlation, {8, {0, 1, 2}}, {8, {0, 1}}, 0.7453559924999299},
    {"correlation, 4 bits", &Bitmap::Correlation, {4, {0, 1, 2}}, {4, {0}}, 0.33333333333333337},
    // The roots multiplied one by one do not always give exactly 1 or -1.
    {"correlation, itself {0, 1}", &Bitmap::Correlation, {4, {0, 1}}, {-1, {}}, 0.9999999999999998},
    {"correlation, itself {0}", &Bitmap::Correlation, {4, {0}}, {-1, {}}, 1.0000000000000002},
    {"correlation, itself 2 bits", &Bitmap::Correlation, {2, {0}}, {-1, {}}, 1.0},
    {"correlation, itself 10 bits", &Bitmap::Correlation, {10, {1, 5, 9}}, {-1, {}}, 1.0},
    {"correlation, complement",
     &Bitmap::Correlation,
     {4, {0, 1}},
     {4, {2, 3}},
     -0.9999999999999998},
    {"correlation, a all set", &Bitmap::Correlation, {4, {0, 1, 2, 3}}, {4, {0, 1}}, kNaN},
    {"correlation, b all clear", &Bitmap::Correlation, {4, {0, 1}}, {4, {}}, kNaN},
    {"correlation, spare bits unread", &Bitmap::Correlation, {4, {0, 1, 6}}, {4, {0, 2, 7}}, 0.0},
    {"correlation, length 0", &Bitmap::Correlation, {0, {}}, {0, {}}, kNaN},
};

TEST(BitmapMeasures, ExactValues) {
  for (const MeasureCase& c : kMeasureCases) {
    SCOPED_TRACE(c.name);
    const Bitmap a = Make(c.a);
    // The marker length -1 must not reach Make, since a bitmap of negative length is not allowed;
    // b is then just an unused copy.
    const Bitmap b = c.b.numBits < 0 ? a : Make(c.b);
    // For the marker cases both arguments are the same object and not merely equal ones.
    const Bitmap* second = c.b.numBits < 0 ? &a : &b;
    ExpectSameDouble(c.expected, c.measure(&a, second));
  }
}

// Past about 46,000 set bits the products no longer fit in 32 bits; in 64 they are exact.
TEST(BitmapMeasures, LargeCountsDoNotOverflow) {
  Bitmap all(50000);
  for (int i = 0; i < 50000; ++i) {
    all.SetBit(i, true);
  }
  EXPECT_EQ(Bitmap::Cosine(&all, &all), 1.0);  // 50,000 / sqrt(2,500,000,000)

  Bitmap half(100000);
  for (int i = 0; i < 50000; ++i) {
    half.SetBit(i, true);
  }
  // The result is exactly 1.0 for these counts, though the table above shows that rounding can
  // leave a set's correlation with itself slightly off 1.
  EXPECT_EQ(Bitmap::Correlation(&half, &half), 1.0);  // N11 = N00 = 50,000
  Bitmap otherHalf(100000);
  for (int i = 50000; i < 100000; ++i) {
    otherHalf.SetBit(i, true);
  }
  EXPECT_EQ(Bitmap::Correlation(&half, &otherHalf), -1.0);  // N10 = N01 = 50,000
}

#ifndef NDEBUG
// The caller's obligations are checked in builds with assertions.
TEST(BitmapDeathTest, BrokenObligationsStopDebugBuilds) {
  // In this style the test binary is started anew for each death check, which avoids forking a
  // process that may already run several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Bitmap ten(10);
  const Bitmap eight(8);
  EXPECT_DEATH(Bitmap(-1), "length must not be negative");
  // Ten bits take two bytes, so positions 0 to 15 exist and 16 is the first one outside. The
  // statement runs in a child process, so ten stays unchanged for the checks that follow.
  EXPECT_DEATH(ten.SetBit(16, true), "outside the storage");
  EXPECT_DEATH(ten.SetBit(-1, true), "outside the storage");
  EXPECT_DEATH((void)ten.GetBit(16), "outside the storage");
  // -1 is a valid argument here, so -2 is the first bad one below; above, 15 is still valid and 16
  // is not.
  EXPECT_DEATH((void)ten.CountOnesAfter(-2), "outside");
  EXPECT_DEATH((void)ten.CountOnesAfter(16), "outside");
  // An argument of 8 bits can't cover the 10 positions that would be read from it. A null argument
  // is stopped by a check with the same message.
  EXPECT_DEATH((void)ten.ContainedIn(&eight), "must cover");
  EXPECT_DEATH((void)ten.ContainedIn(nullptr), "must cover");
  EXPECT_DEATH((void)Bitmap::Cosine(&ten, &eight), "must cover");
  EXPECT_DEATH((void)Bitmap::Correlation(&ten, nullptr), "must cover");
  EXPECT_DEATH((void)Bitmap::Jaccard(&ten, &eight), "must cover");
}
#endif

}  // namespace
}  // namespace itemsort
