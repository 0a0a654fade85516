// Helpers shared by the Bitmap tests: building bit sets from position lists, rendering them,
// capturing standard error, and comparing doubles exactly (NaN equal to NaN).
#pragma once

#include <gtest/gtest.h>
#include <itemsort/Bitmap.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace itemsort::testing {

/// A bit set written as its length and its set storage positions (spare bits allowed).
struct Bits {
  int numBits = 0;
  std::vector<int> set;
};

inline Bitmap Make(const Bits& bits) {
  Bitmap bitmap(bits.numBits);
  for (const int pos : bits.set) {
    bitmap.SetBit(pos, true);
  }
  return bitmap;
}

inline std::string Render(const Bitmap& bitmap) {
  std::ostringstream out;
  out << bitmap;
  return out.str();
}

/// Everything written to std::cerr while it lives; the old buffer is put back after.
class CerrCapture {
 public:
  CerrCapture() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old_); }
  CerrCapture(const CerrCapture&) = delete;
  CerrCapture& operator=(const CerrCapture&) = delete;

  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* old_;
};

/// Bitwise-exact agreement of two doubles, where any NaN matches any NaN.
inline void ExpectSameDouble(double expected, double actual) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << "expected NaN, got " << actual;
  } else {
    EXPECT_EQ(expected, actual);
  }
}

}  // namespace itemsort::testing
