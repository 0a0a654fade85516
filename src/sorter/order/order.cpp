// Ordering sets. The items are first recoded (item_codes.h) so that one memcmp
// compares two sets of one size. The sort moves each extent together with the
// first eight coded bytes of its set, so most comparisons are settled by the
// true sizes and that head without touching the items at all. On several
// threads the keyed extents are split by sampled splitters into buckets, moved
// into place, and the buckets sorted in parallel.
#include "order/order.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "order/in_place_rounds.h"
#include "order/item_codes.h"

namespace itemsort {
namespace {

// An extent with the first eight coded bytes of its set, big-endian and
// zero-padded: sets of one size pad alike, so heads compare like the sets.
struct Keyed {
  std::uint64_t head;
  Extent set;
};

std::uint64_t HeadOf(const unsigned char* codes, std::uint64_t begin, std::uint64_t size,
                     unsigned code_width) noexcept {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, codes + begin * code_width, std::min<std::uint64_t>(8, size * code_width));
  std::uint64_t head = 0;
  for (unsigned char b : bytes) head = head << 8 | b;
  return head;
}

// Precedes on coded sets: true sizes first, then the heads, then the rest.
struct CodedOrder {
  const ItemTable& table;
  const unsigned char* codes;
  unsigned code_width;

  bool operator()(const Keyed& a, const Keyed& b) const noexcept {
    const std::uint64_t size = table.SizeOf(a.set), other = table.SizeOf(b.set);
    if (size != other) return size > other;
    if (a.head != b.head) return a.head > b.head;
    const std::uint64_t bytes = size * code_width;
    if (bytes <= 8) return false;
    return std::memcmp(codes + a.set.begin() * code_width + 8,
                       codes + b.set.begin() * code_width + 8, bytes - 8) > 0;
  }
};

// The extents' block, widened where it lies to hold `n` keyed extents: the
// keys need no second array beside the extents. Keyed extent i covers extents
// 2i and 2i + 1, so filling from the top reads every extent before it is
// overwritten.
Keyed* Widen(ItemTable& table, std::size_t n, const unsigned char* codes, unsigned code_width,
             unsigned threads, std::size_t grain) {
  const std::size_t count = table.sets.size();
  void* block = table.sets.release();
  void* wider = std::realloc(block, std::max(count * sizeof(Extent), n * sizeof(Keyed)));
  if (!wider) {
    table.sets.adopt(block, count, count);
    throw std::bad_alloc();
  }
  const Extent* const from = static_cast<const Extent*>(wider);
  Keyed* const to = static_cast<Keyed*>(wider);
  DownwardRounds(threads, n, grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = end; i-- > begin;) {
      const Extent e = from[i];
      to[i] = {HeadOf(codes, e.begin(), table.SizeOf(e), code_width), e};
    }
  });
  return to;
}

// The inverse: keyed extent i goes back to extent i, which lies in keyed
// extent i / 2; the empty sets follow.
void Narrow(ItemTable& table, Keyed* keyed, std::size_t n, std::size_t count, unsigned threads,
            std::size_t grain) {
  Extent* const to = reinterpret_cast<Extent*>(keyed);
  UpwardRounds(threads, n, grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) to[i] = keyed[i].set;
  });
  std::fill(to + n, to + count, Extent{0});
  void* block = std::realloc(keyed, count * sizeof(Extent));  // trims in place
  table.sets.adopt(block ? block : keyed, count, count);
}

// Splitters that cut the order into `buckets` buckets of about equal size,
// taken from an even sample of the sets.
std::vector<Keyed> ChooseSplitters(const Keyed* keyed, std::size_t n, const CodedOrder& order,
                                   std::size_t buckets) {
  constexpr std::size_t kSamplesPerBucket = 32;
  std::vector<Keyed> sample(buckets * kSamplesPerBucket);
  for (std::size_t k = 0; k < sample.size(); ++k) sample[k] = keyed[k * n / sample.size()];
  std::sort(sample.begin(), sample.end(), order);
  std::vector<Keyed> splitters(buckets - 1);
  for (std::size_t b = 1; b < buckets; ++b) splitters[b - 1] = sample[b * kSamplesPerBucket];
  return splitters;
}

// Moves every set into its bucket in one pass, by cycles and in place (no
// second array): each set taken out takes the place of a set that belongs
// elsewhere, until one that belongs here fills the hole. `start` holds each
// bucket's first place, and one more entry for the end.
void MoveIntoBuckets(Keyed* keyed, std::uint8_t* home, const std::vector<std::size_t>& start) {
  const std::size_t buckets = start.size() - 1;
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (std::size_t b = 0; b < buckets; ++b) {
    while (next[b] < start[b + 1]) {
      Keyed moving = keyed[next[b]];
      std::uint8_t to = home[next[b]];
      while (to != b) {
        const std::size_t at = next[to]++;
        std::swap(moving, keyed[at]);
        std::swap(to, home[at]);
      }
      home[next[b]] = to;
      keyed[next[b]++] = moving;
    }
  }
}

// Sorts `keyed` on several threads: splitters cut the order into buckets, a
// parallel count gives each bucket its place, the extents are moved there,
// and the buckets are sorted in parallel.
void SortInBuckets(Keyed* keyed, std::size_t n, const CodedOrder& order, unsigned threads,
                   std::size_t buckets) {
  const std::vector<Keyed> splitters = ChooseSplitters(keyed, n, order, buckets);
  // A set's bucket: how many splitters it does not precede. Sets tied with a
  // splitter all land in one bucket, so ties never straddle two.
  auto bucket_of = [&](const Keyed& x) {
    return static_cast<std::size_t>(std::upper_bound(splitters.begin(), splitters.end(), x, order) -
                                    splitters.begin());
  };
  // One byte per set remembers its bucket while the sets are moved; each
  // slice counts its sets per bucket in counts of its own.
  std::vector<std::uint8_t> home(n);
  const std::size_t slices = std::min<std::size_t>(n, 4 * std::size_t{threads});
  std::vector<std::size_t> counts(slices * buckets);
  ForEachSlice(threads, n, slices, [&](std::size_t s, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      home[i] = static_cast<std::uint8_t>(bucket_of(keyed[i]));
      ++counts[s * buckets + home[i]];
    }
  });
  std::vector<std::size_t> start(buckets + 1);
  for (std::size_t b = 0; b < buckets; ++b) {
    std::size_t size = 0;
    for (std::size_t s = 0; s < slices; ++s) size += counts[s * buckets + b];
    start[b + 1] = start[b] + size;
  }
  MoveIntoBuckets(keyed, home.data(), start);
  ParallelTasks(threads, buckets,
                [&](std::size_t b) { std::sort(keyed + start[b], keyed + start[b + 1], order); });
}

}  // namespace

void OrderSets(ItemTable& table, std::pair<Item, Item> range, unsigned threads,
               const Grains& grains) {
  assert(CoversItems(range, table) && "range is not the table's ItemRange");
  const std::size_t count = table.sets.size();
  if (count < 2) return;
  // Empty sets go last and need no key: they are left out of the sort.
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (table.sets[i].size_field() != 0) table.sets[n++] = table.sets[i];
  }
  const std::size_t grain = grains.order_sets;
  const unsigned code_width = CodeWidth(range);
  EncodeItems(table, range, code_width, threads, grain);
  const unsigned char* const codes = reinterpret_cast<const unsigned char*>(table.items.data());
  Keyed* const keyed = Widen(table, n, codes, code_width, threads, grain);
  const CodedOrder order{table, codes, code_width};
  // At most 255 buckets, so that a byte names one.
  const std::size_t buckets = std::min<std::size_t>(SlicesFor(threads, n, grain), 255);
  if (buckets <= 1) {
    std::sort(keyed, keyed + n, order);
  } else {
    try {
      SortInBuckets(keyed, n, order, threads, buckets);
    } catch (...) {
      // The table stays whole, if not in order, for whoever catches this.
      Narrow(table, keyed, n, count, 1, grain);
      DecodeItems(table, range, code_width, 1, grain);
      throw;
    }
  }
  Narrow(table, keyed, n, count, threads, grain);
  DecodeItems(table, range, code_width, threads, grain);
}

}  // namespace itemsort
