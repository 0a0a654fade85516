// Ordering sets. The items are first recoded (item_codes.h) so that one memcmp
// compares two sets of one size. The sort moves each extent together with the
// first eight coded bytes of its set, so most sets are placed by the bytes of
// their true sizes and that head alone (key_byte_sort.h), without touching
// the items at all. On several threads the keyed extents are split by sampled
// splitters into buckets, moved into place, and the buckets sorted in parallel.
#include "order/order.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "order/bucket_sort.h"
#include "order/in_place_rounds.h"
#include "order/item_codes.h"
#include "order/key_byte_sort.h"
#include "order/small_sets.h"

namespace itemsort {
namespace {

// An extent with the first eight coded bytes of its set (CodedHead).
struct Keyed {
  std::uint64_t head;
  Extent set;
};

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
// overwritten. The `kept` extents behind the n move up out of the way, to
// follow the keyed ones.
Keyed* Widen(ItemTable& table, std::size_t n, std::size_t kept, const unsigned char* codes,
             unsigned code_width, unsigned threads, std::size_t grain) {
  const std::size_t count = table.sets.size();
  void* block = table.sets.release();
  void* wider = std::realloc(
      block, std::max(count * sizeof(Extent), n * sizeof(Keyed) + kept * sizeof(Extent)));
  if (!wider) {
    table.sets.adopt(block, count, count);
    throw std::bad_alloc();
  }
  Extent* const from = static_cast<Extent*>(wider);
  Keyed* const to = static_cast<Keyed*>(wider);
  std::memmove(from + 2 * n, from + n, kept * sizeof(Extent));
  DownwardRounds(threads, n, grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = end; i-- > begin;) {
      const Extent e = from[i];
      to[i] = {CodedHead(codes, e.begin(), table.SizeOf(e), code_width), e};
    }
  });
  return to;
}

// The inverse: keyed extent i goes back to extent i, which lies in keyed
// extent i / 2; the kept extents come back behind them, then the empty sets.
void Narrow(ItemTable& table, Keyed* keyed, std::size_t n, std::size_t kept, std::size_t count,
            unsigned threads, std::size_t grain) {
  Extent* const to = reinterpret_cast<Extent*>(keyed);
  UpwardRounds(threads, n, grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) to[i] = keyed[i].set;
  });
  std::memmove(to + n, to + 2 * n, kept * sizeof(Extent));
  std::fill(to + n + kept, to + count, Extent{0});
  void* block = std::realloc(keyed, count * sizeof(Extent));  // trims in place
  table.sets.adopt(block ? block : keyed, count, count);
}

// A set costs the sort of its bucket this many times what it costs a pass
// over the items: the buckets are cut this much finer than the passes (at the
// passes' grain, inputs of 50k to 100k sets sorted in 4 to 6 buckets whatever
// the threads), where there are sets for more than one bucket of the grain.
constexpr std::size_t kSortedPerPassed = 4;

}  // namespace

void OrderSets(ItemTable& table, std::pair<Item, Item> range, unsigned threads,
               const Grains& grains, SetPlaces places) {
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
  // Every other set is larger than the small ones, so they go last, before
  // the empty sets. Whatever fails, the table stays whole, if not in order,
  // for whoever catches it.
  const SmallSets small = places == SetPlaces::kFree
                              ? SetSmallSetsApart(table, n, code_width, threads, grain)
                              : SmallSets{n, 0, {}};
  const std::size_t large = small.first, kept = n - large;
  try {
    SortSmallSets(table, small, threads, grain);
  } catch (...) {
    PlaceSmallSets(table, small, code_width, 1, grain);
    DecodeItems(table, range, code_width, 1, grain);
    throw;
  }
  const unsigned char* const codes = reinterpret_cast<const unsigned char*>(table.items.data());
  Keyed* keyed = nullptr;
  try {
    keyed = Widen(table, large, kept, codes, code_width, threads, grain);
  } catch (...) {
    PlaceSmallSets(table, small, code_width, 1, grain);
    DecodeItems(table, range, code_width, 1, grain);
    throw;
  }
  const CodedOrder order{table, codes, code_width};
  // A second array of the keyed sets lets every thread move them into their
  // buckets; it is taken where it adds at most half the table, which keeps
  // the stage within twice the table.
  const std::size_t table_bytes = table.items.size() * sizeof(Item) + count * sizeof(Extent);
  const bool spare = large * sizeof(Keyed) <= table_bytes / 2;
  try {
    const auto size_of = [&](const Keyed& k) { return table.SizeOf(k.set); };
    ParallelSort(
        keyed, large, order, threads, large < grain ? grain : grain / kSortedPerPassed,
        [&](Keyed* first, std::size_t sets) { SortByKeyBytes(first, sets, order, size_of); },
        spare);
  } catch (...) {
    Narrow(table, keyed, large, kept, count, 1, grain);
    PlaceSmallSets(table, small, code_width, 1, grain);
    DecodeItems(table, range, code_width, 1, grain);
    throw;
  }
  Narrow(table, keyed, large, kept, count, threads, grain);
  PlaceSmallSets(table, small, code_width, threads, grain);
  DecodeItems(table, range, code_width, threads, grain);
}

}  // namespace itemsort
