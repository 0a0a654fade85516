// Bitmap against boost::dynamic_bitset and CRoaring (each when built with it) and the
// bit-by-bit model, from 1 Kbit to 16 Mbit: counting, the four operators, equality,
// containment and the three measures. bench/bitmap/table.py turns a run into the table of
// docs/bitmap.md.
#include <benchmark/benchmark.h>
#include <itemsort/Bitmap.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bitmap_model.h"
#include "kernels.h"

#ifdef ITEMSORT_BENCH_BOOST
#include <boost/dynamic_bitset.hpp>
#endif
#ifdef ITEMSORT_BENCH_ROARING
#include <roaring/roaring.h>
#endif

namespace {

using itemsort::Bitmap;
using itemsort::model::BitmapModel;
#ifdef ITEMSORT_BENCH_BOOST
using BoostBits = boost::dynamic_bitset<std::uint64_t>;

BoostBits BoostOf(const std::vector<std::uint32_t>& members, int numBits) {
  BoostBits bits(static_cast<std::size_t>(numBits));
  for (const std::uint32_t member : members) bits[member] = true;
  return bits;
}
#endif

#ifdef ITEMSORT_BENCH_ROARING
/// An owned CRoaring bitmap.
struct Roaring {
  Roaring() : r(roaring_bitmap_create()) {}
  explicit Roaring(const std::vector<std::uint32_t>& members) : Roaring() {
    roaring_bitmap_add_many(r, members.size(), members.data());
  }
  Roaring(const Roaring& other) : r(roaring_bitmap_copy(other.r)) {}
  Roaring& operator=(const Roaring&) = delete;
  /// Takes ownership of a bitmap that CRoaring returned.
  static std::unique_ptr<Roaring> Own(roaring_bitmap_t* r) {
    auto owned = std::make_unique<Roaring>();
    roaring_bitmap_free(owned->r);
    owned->r = r;
    return owned;
  }
  ~Roaring() { roaring_bitmap_free(r); }
  roaring_bitmap_t* r;
};
#endif

/// Two random bit sets of one length, half their bits set, held by each kind of bit set, and
/// the union of the two, which holds both, for the containment runs.
struct Inputs {
  explicit Inputs(int numBits)
      : a(numBits),
        b(numBits),
        both(numBits),
        modelA(numBits),
        modelB(numBits),
        modelBoth(numBits) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(numBits));
    std::bernoulli_distribution coin(0.5);
    std::vector<std::uint32_t> inA, inB, inBoth;
    for (int i = 0; i < numBits; ++i) {
      const bool x = coin(rng);
      const bool y = coin(rng);
      a.SetBit(i, x);
      b.SetBit(i, y);
      both.SetBit(i, x || y);
      modelA.SetBit(i, x);
      modelB.SetBit(i, y);
      modelBoth.SetBit(i, x || y);
      const auto member = static_cast<std::uint32_t>(i);
      if (x) inA.push_back(member);
      if (y) inB.push_back(member);
      if (x || y) inBoth.push_back(member);
    }
#ifdef ITEMSORT_BENCH_BOOST
    boostA = BoostOf(inA, numBits);
    boostB = BoostOf(inB, numBits);
    boostBoth = BoostOf(inBoth, numBits);
#endif
#ifdef ITEMSORT_BENCH_ROARING
    roaringA = std::make_unique<Roaring>(inA);
    roaringB = std::make_unique<Roaring>(inB);
    roaringBoth = std::make_unique<Roaring>(inBoth);
#endif
  }

  Bitmap a, b, both;
  BitmapModel modelA, modelB, modelBoth;
#ifdef ITEMSORT_BENCH_BOOST
  BoostBits boostA, boostB, boostBoth;
#endif
#ifdef ITEMSORT_BENCH_ROARING
  std::unique_ptr<Roaring> roaringA, roaringB, roaringBoth;
#endif
};

/// Built once per length and shared by every benchmark of that length.
Inputs& InputsFor(const benchmark::State& state) {
  static std::map<std::int64_t, std::unique_ptr<Inputs>> cache;
  auto& slot = cache[state.range(0)];
  if (!slot) {
    slot = std::make_unique<Inputs>(static_cast<int>(state.range(0)));
  }
  return *slot;
}

void Throughput(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) / 8);
}

/// Times `read` over the inputs of this length, a call per iteration.
template <class Read>
void Repeat(benchmark::State& state, Read read) {
  const Inputs& in = InputsFor(state);
  for (auto _ : state) benchmark::DoNotOptimize(read(in));
  Throughput(state);
}

// Counting; CountOnesAfter from a third of the way in, so the masked first word is mid-word.
void CountOnes_Bitmap(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return in.a.CountOnes(); });
}
void CountOnes_Model(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return in.modelA.CountOnes(); });
}
#ifdef ITEMSORT_BENCH_ROARING
// CRoaring keeps each container's count, so this adds a few numbers: no match for a count.
void CountOnes_Roaring(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return roaring_bitmap_get_cardinality(in.roaringA->r); });
}
#endif
void CountOnesAfter_Bitmap(benchmark::State& state) {
  const int pos = static_cast<int>(state.range(0) / 3);
  Repeat(state, [pos](const Inputs& in) { return in.a.CountOnesAfter(pos); });
}
void CountOnesAfter_Model(benchmark::State& state) {
  const int pos = static_cast<int>(state.range(0) / 3);
  Repeat(state, [pos](const Inputs& in) { return in.modelA.CountOnesAfter(pos); });
}

// In-place union and intersection, on fresh copies made the same way for all three, so
// every one works on two blocks allocated one after the other. (How far apart the two
// blocks lie changes these timings by up to 2x through 4 KiB address aliasing.) Repeating
// the operation changes nothing after the first time.
template <class Bits, class Unite>
void InPlace(benchmark::State& state, const Bits& target, const Bits& other, Unite combine) {
  Bits into = target;
  const Bits from = other;
  for (auto _ : state) {
    combine(into, from);
    benchmark::ClobberMemory();
  }
  Throughput(state);
}

void OrAssign_Bitmap(benchmark::State& state) {
  const Inputs& in = InputsFor(state);
  InPlace(state, in.both, in.a, [](Bitmap& x, const Bitmap& y) { x |= y; });
}
void OrAssign_Model(benchmark::State& state) {
  const Inputs& in = InputsFor(state);
  InPlace(state, in.modelBoth, in.modelA,
          [](BitmapModel& x, const BitmapModel& y) { x.UniteWith(y); });
}
#ifdef ITEMSORT_BENCH_ROARING
void OrAssign_Roaring(benchmark::State& state) {
  const Inputs& in = InputsFor(state);
  InPlace(state, *in.roaringBoth, *in.roaringA,
          [](Roaring& x, const Roaring& y) { roaring_bitmap_or_inplace(x.r, y.r); });
}
void AndAssign_Roaring(benchmark::State& state) {
  const Inputs& in = InputsFor(state);
  InPlace(state, *in.roaringA, *in.roaringBoth,
          [](Roaring& x, const Roaring& y) { roaring_bitmap_and_inplace(x.r, y.r); });
}
#endif
void AndAssign_Bitmap(benchmark::State& state) {
  const Inputs& in = InputsFor(state);
  InPlace(state, in.a, in.both, [](Bitmap& x, const Bitmap& y) { x &= y; });
}
void AndAssign_Model(benchmark::State& state) {
  const Inputs& in = InputsFor(state);
  InPlace(state, in.modelA, in.modelBoth,
          [](BitmapModel& x, const BitmapModel& y) { x.IntersectWith(y); });
}

// Union and intersection into a new bit set, allocation included for all.
void Or_Bitmap(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return in.a | in.b; });
}
void And_Bitmap(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return in.a & in.b; });
}
#ifdef ITEMSORT_BENCH_ROARING
void Or_Roaring(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) {
    return Roaring::Own(roaring_bitmap_or(in.roaringA->r, in.roaringB->r));
  });
}
void And_Roaring(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) {
    return Roaring::Own(roaring_bitmap_and(in.roaringA->r, in.roaringB->r));
  });
}
#endif

// Equality of two equal bit sets in storage of their own, so every byte is compared.
template <class Bits>
void Equal(benchmark::State& state, const Bits& bits) {
  const Bits x = bits;
  const Bits y = bits;
  for (auto _ : state) benchmark::DoNotOptimize(x == y);
  Throughput(state);
}
void Equal_Bitmap(benchmark::State& state) { Equal(state, InputsFor(state).a); }
#ifdef ITEMSORT_BENCH_ROARING
void Equal_Roaring(benchmark::State& state) {
  const Roaring x = *InputsFor(state).roaringA;
  const Roaring y = x;
  for (auto _ : state) benchmark::DoNotOptimize(roaring_bitmap_equals(x.r, y.r));
  Throughput(state);
}
#endif

// Containment that holds, so every position is read.
void ContainedIn_Bitmap(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return in.a.ContainedIn(&in.both); });
}
#ifdef ITEMSORT_BENCH_ROARING
void ContainedIn_Roaring(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) {
    return roaring_bitmap_is_subset(in.roaringA->r, in.roaringBoth->r);
  });
}
#endif
void ContainedIn_Model(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return in.modelA.ContainedIn(in.modelBoth); });
}

#ifdef ITEMSORT_BENCH_ROARING
void AndCount_Roaring(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) {
    return roaring_bitmap_and_cardinality(in.roaringA->r, in.roaringB->r);
  });
}
void Jaccard_Roaring(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) {
    return roaring_bitmap_jaccard_index(in.roaringA->r, in.roaringB->r);
  });
}
#endif

#ifdef ITEMSORT_BENCH_BOOST
// boost::dynamic_bitset at each operation, or the nearest one it has.
void CountOnes_Boost(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return in.boostA.count(); });
}
void OrAssign_Boost(benchmark::State& state) {
  const Inputs& in = InputsFor(state);
  InPlace(state, in.boostBoth, in.boostA, [](BoostBits& x, const BoostBits& y) { x |= y; });
}
void AndAssign_Boost(benchmark::State& state) {
  const Inputs& in = InputsFor(state);
  InPlace(state, in.boostA, in.boostBoth, [](BoostBits& x, const BoostBits& y) { x &= y; });
}
void Or_Boost(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return in.boostA | in.boostB; });
}
void And_Boost(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return in.boostA & in.boostB; });
}
void Equal_Boost(benchmark::State& state) { Equal(state, InputsFor(state).boostA); }
void ContainedIn_Boost(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return in.boostA.is_subset_of(in.boostBoth); });
}
// The measures: against the one number that boost gives towards any of them.
void AndCount_Boost(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return (in.boostA & in.boostB).count(); });
}
#endif

template <double (*Measure)(const Bitmap*, const Bitmap*)>
void Measure_Bitmap(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return Measure(&in.a, &in.b); });
}

template <double (*Measure)(const BitmapModel&, const BitmapModel&)>
void Measure_Model(benchmark::State& state) {
  Repeat(state, [](const Inputs& in) { return Measure(in.modelA, in.modelB); });
}

constexpr std::int64_t kSmallest = std::int64_t{1} << 10;
constexpr std::int64_t kLargest = std::int64_t{1} << 24;

#define ITEMSORT_BITMAP_BENCH(fn) BENCHMARK(fn)->RangeMultiplier(4)->Range(kSmallest, kLargest)
#define ITEMSORT_BITMAP_BENCH_NAMED(fn, name) \
  BENCHMARK(fn)->Name(name)->RangeMultiplier(4)->Range(kSmallest, kLargest)

ITEMSORT_BITMAP_BENCH(CountOnes_Bitmap);
ITEMSORT_BITMAP_BENCH(CountOnes_Model);
ITEMSORT_BITMAP_BENCH(CountOnesAfter_Bitmap);
ITEMSORT_BITMAP_BENCH(Or_Bitmap);
ITEMSORT_BITMAP_BENCH(And_Bitmap);
ITEMSORT_BITMAP_BENCH(Equal_Bitmap);
ITEMSORT_BITMAP_BENCH(CountOnesAfter_Model);
ITEMSORT_BITMAP_BENCH(OrAssign_Bitmap);
ITEMSORT_BITMAP_BENCH(OrAssign_Model);
ITEMSORT_BITMAP_BENCH(AndAssign_Bitmap);
ITEMSORT_BITMAP_BENCH(AndAssign_Model);
ITEMSORT_BITMAP_BENCH(ContainedIn_Bitmap);
ITEMSORT_BITMAP_BENCH(ContainedIn_Model);
ITEMSORT_BITMAP_BENCH_NAMED(Measure_Bitmap<&Bitmap::Cosine>, "Cosine_Bitmap");
ITEMSORT_BITMAP_BENCH_NAMED(Measure_Model<&BitmapModel::Cosine>, "Cosine_Model");
ITEMSORT_BITMAP_BENCH_NAMED(Measure_Bitmap<&Bitmap::Correlation>, "Correlation_Bitmap");
ITEMSORT_BITMAP_BENCH_NAMED(Measure_Model<&BitmapModel::Correlation>, "Correlation_Model");
ITEMSORT_BITMAP_BENCH_NAMED(Measure_Bitmap<&Bitmap::Jaccard>, "Jaccard_Bitmap");
ITEMSORT_BITMAP_BENCH_NAMED(Measure_Model<&BitmapModel::Jaccard>, "Jaccard_Model");
#ifdef ITEMSORT_BENCH_BOOST
ITEMSORT_BITMAP_BENCH(CountOnes_Boost);
ITEMSORT_BITMAP_BENCH(Or_Boost);
ITEMSORT_BITMAP_BENCH(And_Boost);
ITEMSORT_BITMAP_BENCH(Equal_Boost);
ITEMSORT_BITMAP_BENCH(OrAssign_Boost);
ITEMSORT_BITMAP_BENCH(AndAssign_Boost);
ITEMSORT_BITMAP_BENCH(ContainedIn_Boost);
ITEMSORT_BITMAP_BENCH(AndCount_Boost);
#endif
#ifdef ITEMSORT_BENCH_ROARING
ITEMSORT_BITMAP_BENCH(CountOnes_Roaring);
ITEMSORT_BITMAP_BENCH(OrAssign_Roaring);
ITEMSORT_BITMAP_BENCH(AndAssign_Roaring);
ITEMSORT_BITMAP_BENCH(Or_Roaring);
ITEMSORT_BITMAP_BENCH(And_Roaring);
ITEMSORT_BITMAP_BENCH(Equal_Roaring);
ITEMSORT_BITMAP_BENCH(ContainedIn_Roaring);
ITEMSORT_BITMAP_BENCH(AndCount_Roaring);
ITEMSORT_BITMAP_BENCH(Jaccard_Roaring);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("bitmap_kernels", itemsort::kernels::ActiveVersion());
  // Which comparisons this build has, for table.py to say which columns are missing.
#ifdef ITEMSORT_BENCH_BOOST
  benchmark::AddCustomContext("boost", "built");
#else
  benchmark::AddCustomContext("boost", "missing");
#endif
#ifdef ITEMSORT_BENCH_ROARING
  benchmark::AddCustomContext("croaring", "built");
#else
  benchmark::AddCustomContext("croaring", "missing");
#endif
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
