// BitmapModel: a deliberately plain, bit-by-bit reading of every Bitmap operation, the
// reference that the word-wise class is compared with in tests, fuzzers and benchmarks.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace itemsort::model {

/// One bool per storage position, spare bits included; every operation walks the positions
/// one at a time, in ascending order, and forms its result in the plainest way. No speed, no
/// cleverness.
class BitmapModel {
 public:
  /// The storage length computed another way than the class does: numBits * 0.125 in
  /// double, rounded up.
  static int StorageBytes(int numBits) {
    return static_cast<int>(std::ceil(static_cast<double>(numBits) * 0.125));
  }

  explicit BitmapModel(int numBits)
      : numBits_(numBits),
        bits_(std::size_t{8} * static_cast<std::size_t>(StorageBytes(numBits))) {}

  int NumBits() const { return numBits_; }
  int NumBytes() const { return static_cast<int>(bits_.size() / 8); }
  int StoragePositions() const { return static_cast<int>(bits_.size()); }

  void SetBit(int pos, bool value) { bits_[static_cast<std::size_t>(pos)] = value; }
  bool GetBit(int pos) const { return bits_[static_cast<std::size_t>(pos)]; }
  void Clear() { bits_.assign(bits_.size(), false); }

  int CountOnes() const { return CountOnesAfter(-1); }

  int CountOnesAfter(int pos) const {
    int count = 0;
    for (int q = pos + 1; q < StoragePositions(); ++q) {
      count += GetBit(q) ? 1 : 0;
    }
    return count;
  }

  int LastOne() const {
    for (int q = StoragePositions() - 1; q >= 0; --q) {
      if (GetBit(q)) {
        return q;
      }
    }
    return -1;
  }

  bool operator==(const BitmapModel& other) const {
    return numBits_ == other.numBits_ && bits_ == other.bits_;
  }

  /// One character per storage position and an end of line.
  std::string Render() const {
    std::string line;
    for (int q = 0; q < StoragePositions(); ++q) {
      line += GetBit(q) ? 'X' : '.';
    }
    return line + '\n';
  }

  /// In-place union and intersection over every storage position; false (and no change)
  /// when the lengths differ.
  bool UniteWith(const BitmapModel& other) { return CombineWith(other, false); }
  bool IntersectWith(const BitmapModel& other) { return CombineWith(other, true); }

  /// A new bit set of other's length: the union or intersection of the two when the lengths
  /// match, all clear otherwise (the bool tells which).
  static BitmapModel Unite(const BitmapModel& self, const BitmapModel& other, bool* matched) {
    return CombineNew(self, other, false, matched);
  }
  static BitmapModel Intersect(const BitmapModel& self, const BitmapModel& other, bool* matched) {
    return CombineNew(self, other, true, matched);
  }

  bool ContainedIn(const BitmapModel& other) const {
    for (int i = 0; i < numBits_; ++i) {
      if (GetBit(i) && !other.GetBit(i)) {
        return false;
      }
    }
    return true;
  }

  struct Counts {
    int n11 = 0;
    int n10 = 0;
    int n01 = 0;
    int n00 = 0;
  };

  /// The four position counts over a's member positions.
  static Counts PositionCounts(const BitmapModel& a, const BitmapModel& b) {
    Counts c;
    for (int i = 0; i < a.numBits_; ++i) {
      const bool x = a.GetBit(i);
      const bool y = b.GetBit(i);
      (x ? (y ? c.n11 : c.n10) : (y ? c.n01 : c.n00)) += 1;
    }
    return c;
  }

  static double Cosine(const BitmapModel& a, const BitmapModel& b) {
    const Counts c = PositionCounts(a, b);
    const std::int64_t product = std::int64_t{a.CountOnes()} * b.CountOnes();
    return static_cast<double>(c.n11) / std::sqrt(static_cast<double>(product));
  }

  static double Correlation(const BitmapModel& a, const BitmapModel& b) {
    const Counts c = PositionCounts(a, b);
    const double numerator =
        static_cast<double>(std::int64_t{c.n11} * c.n00 - std::int64_t{c.n10} * c.n01);
    const double r1 = std::sqrt(static_cast<double>(c.n11 + c.n10));
    const double r2 = std::sqrt(static_cast<double>(c.n11 + c.n01));
    const double r3 = std::sqrt(static_cast<double>(c.n00 + c.n01));
    const double r4 = std::sqrt(static_cast<double>(c.n00 + c.n10));
    double denominator = r1 * r2;
    denominator *= r3;
    denominator *= r4;
    return numerator / denominator;
  }

  static double Jaccard(const BitmapModel& a, const BitmapModel& b) {
    const Counts c = PositionCounts(a, b);
    return static_cast<double>(c.n11) / static_cast<double>(c.n11 + c.n10 + c.n01);
  }

 private:
  static BitmapModel CombineNew(const BitmapModel& self, const BitmapModel& other, bool intersect,
                                bool* matched) {
    BitmapModel result(other.numBits_);
    *matched = self.numBits_ == other.numBits_;
    if (*matched) {
      result = self;
      result.CombineWith(other, intersect);
    }
    return result;
  }

  bool CombineWith(const BitmapModel& other, bool intersect) {
    if (numBits_ != other.numBits_) {
      return false;
    }
    for (std::size_t q = 0; q < bits_.size(); ++q) {
      bits_[q] = intersect ? (bits_[q] && other.bits_[q]) : (bits_[q] || other.bits_[q]);
    }
    return true;
  }

  int numBits_;
  std::vector<bool> bits_;
};

}  // namespace itemsort::model
