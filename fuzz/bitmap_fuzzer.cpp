// Bitmap driven by a string of operations on three bit sets, each held twice: by the class
// and by the bit-by-bit model. After every operation the two must agree on the result, on
// every storage bit, and on whether "mismatched bitmaps" was written.
//
// Input: three lengths (two bytes each, up to kMaxBits), then operations of one opcode byte
// and the operand bytes it takes; a missing byte reads as 0.
#include <itemsort/Bitmap.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "bitmap_model.h"
#include "check.h"

namespace {

using itemsort::Bitmap;
using itemsort::fuzz::Check;
using itemsort::fuzz::Fail;
using itemsort::model::BitmapModel;

// Past 2048 bits the longest bit sets reach the four-vector steps of the AVX-512 loops.
constexpr int kMaxBits = 2600;
constexpr int kSets = 3;

/// The operation bytes, read front to back.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  unsigned Next() { return at_ < size_ ? data_[at_++] : 0u; }
  unsigned Next16() {
    const unsigned high = Next();
    return high << 8 | Next();
  }
  int Length() { return static_cast<int>(Next16() % (kMaxBits + 1)); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

/// What `step` writes to std::cerr. A throw would end the run anyway, so no guard restores
/// the stream.
template <class Step>
std::string CerrOf(Step&& step) {
  std::ostringstream text;
  std::streambuf* const old = std::cerr.rdbuf(text.rdbuf());
  step();
  std::cerr.rdbuf(old);
  return text.str();
}

std::string Render(const Bitmap& bitmap) {
  std::ostringstream out;
  out << bitmap;
  return out.str();
}

// Lengths and every storage bit, spare bits included; `render` also compares the text line.
void ExpectSame(const Bitmap& fast, const BitmapModel& slow, const char* what,
                bool render = false) {
  Check(fast.NumBits() == slow.NumBits() && fast.NumBytes() == slow.NumBytes(), what);
  bool same = true;
  for (int q = 0; same && q < slow.StoragePositions(); ++q) same = fast.GetBit(q) == slow.GetBit(q);
  if (same && !render) return;
  const std::string expected = slow.Render(), actual = Render(fast);
  if (!same || expected != actual) Fail(what, expected, actual);
}

void ExpectSameDouble(double expected, double actual, const char* what) {
  const bool same = std::isnan(expected) ? std::isnan(actual)
                                         : std::memcmp(&expected, &actual, sizeof actual) == 0;
  if (!same) Fail(what, std::to_string(expected), std::to_string(actual));
}

// The mismatch line is written exactly when the lengths differ, and nothing else ever is.
void ExpectMismatchLine(const std::string& cerr, bool matched, const char* what) {
  Check(cerr == (matched ? "" : "mismatched bitmaps\n"), what);
}

struct Twins {
  Bitmap fast[kSets];
  BitmapModel slow[kSets]{BitmapModel(0), BitmapModel(0), BitmapModel(0)};

  void Reset(int k, int numBits) {
    fast[k] = Bitmap(numBits);
    slow[k] = BitmapModel(numBits);
  }
  int Positions(int k) const { return slow[k].StoragePositions(); }
};

void Step(Twins& t, Bytes& in) {
  const unsigned op = in.Next();
  const int x = static_cast<int>(in.Next() % kSets);
  const int y = static_cast<int>(in.Next() % kSets);
  Bitmap& a = t.fast[x];
  BitmapModel& am = t.slow[x];
  const Bitmap& b = t.fast[y];
  const BitmapModel& bm = t.slow[y];
  // Positions are drawn from the storage, spare bits included; with no storage, none.
  const auto position = [&](int k) { return static_cast<int>(in.Next16()) % t.Positions(k); };
  // The two-operand reads need the other's storage to cover the first's member positions.
  const bool covered = bm.NumBytes() >= am.NumBytes();

  switch (op % 16) {
    case 0:
    case 1:
    case 2: {  // the most common step, so that bit sets fill up
      if (t.Positions(x) == 0) break;
      const int pos = position(x);
      const bool value = (op & 0x10) == 0;
      a.SetBit(pos, value);
      am.SetBit(pos, value);
      break;
    }
    case 3:
      if (t.Positions(x) == 0) break;
      {
        const int pos = position(x);
        Check(a.GetBit(pos) == am.GetBit(pos), "GetBit");
      }
      break;
    case 4:
      Check(a.CountOnes() == am.CountOnes(), "CountOnes");
      Check(a.LastOne() == am.LastOne(), "LastOne");
      break;
    case 5: {
      const int pos = t.Positions(x) == 0 ? -1 : position(x) - static_cast<int>(op >> 7);
      Check(a.CountOnesAfter(pos) == am.CountOnesAfter(pos), "CountOnesAfter");
      break;
    }
    case 6:
      a.Clear();
      am.Clear();
      break;
    case 7:
      Check((a == b) == (am == bm), "operator==");
      break;
    case 8:
    case 9: {
      const bool unite = op % 16 == 8;
      const std::string cerr = CerrOf([&] { unite ? a |= b : a &= b; });
      const bool matched = unite ? am.UniteWith(bm) : am.IntersectWith(bm);
      ExpectMismatchLine(cerr, matched, "in-place mismatch line");
      break;
    }
    case 10:
    case 11: {
      const bool unite = op % 16 == 10;
      std::unique_ptr<Bitmap> made;
      const std::string cerr = CerrOf([&] { made = unite ? a | b : a & b; });
      bool matched = false;
      const BitmapModel expected =
          unite ? BitmapModel::Unite(am, bm, &matched) : BitmapModel::Intersect(am, bm, &matched);
      ExpectMismatchLine(cerr, matched, "new bit set mismatch line");
      ExpectSame(*made, expected, "operator| or operator& result", true);
      // The result becomes one of the three, so later steps work on it.
      if (op & 0x80) {
        t.fast[x] = std::move(*made);
        am = expected;
      }
      break;
    }
    case 12:
      if (!covered) break;
      Check(a.ContainedIn(&b) == am.ContainedIn(bm), "ContainedIn");
      ExpectSameDouble(BitmapModel::Cosine(am, bm), Bitmap::Cosine(&a, &b), "Cosine");
      ExpectSameDouble(BitmapModel::Correlation(am, bm), Bitmap::Correlation(&a, &b),
                       "Correlation");
      ExpectSameDouble(BitmapModel::Jaccard(am, bm), Bitmap::Jaccard(&a, &b), "Jaccard");
      break;
    case 13:  // copies: assignment, self-assignment and construction keep the identifier
      t.fast[y].SetID(static_cast<int>(op));
      a = b;
      am = bm;
      Check(a.GetID() == static_cast<int>(op), "assignment copies the identifier");
      {
        const Bitmap copy(a);
        ExpectSame(copy, am, "copy construction");
        Check(copy.GetID() == a.GetID(), "copy construction copies the identifier");
      }
      break;
    case 14: {  // a move leaves the source as a bit set of length 0
      if (x == y) break;
      Bitmap moved(std::move(t.fast[y]));
      ExpectSame(moved, bm, "move construction");
      a = std::move(moved);
      am = bm;
      t.slow[y] = BitmapModel(0);
      break;
    }
    default:
      t.Reset(x, in.Length());
      break;
  }
  ExpectSame(a, am, "first operand after the step");
  ExpectSame(t.fast[y], t.slow[y], "second operand after the step");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  Bytes in(data, size);
  Twins t;
  for (int k = 0; k < kSets; ++k) t.Reset(k, in.Length());
  while (!in.empty()) Step(t, in);
  for (int k = 0; k < kSets; ++k) ExpectSame(t.fast[k], t.slow[k], "at the end", true);
  return 0;
}
