// Ordering sets. Before the sort the items are recoded in place as offsets
// from the smallest item, big-endian, in as few bytes as the range needs
// (1, 2 or 4): byte order is then item order, a comparison is one memcmp, and
// narrow items make it short. The sort moves each extent together with the
// first eight coded bytes of its set, so most comparisons are settled by the
// true sizes and that head without touching the items at all.
#include "order.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace itemsort {
namespace {

// Bytes per coded item for items spanning [low, high].
unsigned CodeWidth(Item low, Item high) noexcept {
  const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low);
  return range <= 0xFF ? 1 : range <= 0xFFFF ? 2 : 4;
}

// Recoding works on blocks of kBlock items, read whole before any byte is
// written, so that the compiler can vectorise both halves.
constexpr std::size_t kBlock = 16;

// Item i's code lands at byte i * W, never beyond byte 4 * i where item i
// itself is read, so a forward pass can recode in place.
template <unsigned W>
void EncodeAs(Item* items, std::size_t n, std::uint32_t low) noexcept {
  unsigned char* const out = reinterpret_cast<unsigned char*>(items);
  for (std::size_t i = 0; i < n; i += kBlock) {
    const std::size_t m = std::min(kBlock, n - i);
    std::uint32_t code[kBlock];
    for (std::size_t k = 0; k < m; ++k) code[k] = static_cast<std::uint32_t>(items[i + k]) - low;
    unsigned char bytes[kBlock * W];
    for (std::size_t k = 0; k < m; ++k) {
      for (unsigned b = 0; b < W; ++b) {
        bytes[k * W + b] = static_cast<unsigned char>(code[k] >> (8 * (W - 1 - b)));
      }
    }
    std::memcpy(out + i * W, bytes, m * W);
  }
}

// The inverse, from the last block back: item i is written at or after the
// bytes its code is read from, and lower blocks' codes lie below both.
template <unsigned W>
void DecodeAs(Item* items, std::size_t n, std::uint32_t low) noexcept {
  const unsigned char* const in = reinterpret_cast<const unsigned char*>(items);
  for (std::size_t end = n; end > 0;) {
    const std::size_t m = end % kBlock ? end % kBlock : kBlock;
    const std::size_t i = end - m;
    unsigned char bytes[kBlock * W];
    std::memcpy(bytes, in + i * W, m * W);
    std::uint32_t code[kBlock];
    for (std::size_t k = 0; k < m; ++k) {
      std::uint32_t c = 0;
      for (unsigned b = 0; b < W; ++b) c = c << 8 | bytes[k * W + b];
      code[k] = c;
    }
    for (std::size_t k = 0; k < m; ++k) items[i + k] = static_cast<Item>(code[k] + low);
    end = i;
  }
}

void Encode(PodArray<Item>& items, Item low, unsigned width) noexcept {
  const auto base = static_cast<std::uint32_t>(low);
  if (width == 1) EncodeAs<1>(items.data(), items.size(), base);
  if (width == 2) EncodeAs<2>(items.data(), items.size(), base);
  if (width == 4) EncodeAs<4>(items.data(), items.size(), base);
}

void Decode(PodArray<Item>& items, Item low, unsigned width) noexcept {
  const auto base = static_cast<std::uint32_t>(low);
  if (width == 1) DecodeAs<1>(items.data(), items.size(), base);
  if (width == 2) DecodeAs<2>(items.data(), items.size(), base);
  if (width == 4) DecodeAs<4>(items.data(), items.size(), base);
}

// An extent with the first eight coded bytes of its set, big-endian and
// zero-padded: sets of one size pad alike, so heads compare like the sets.
struct Keyed {
  std::uint64_t head;
  Extent set;
};

std::uint64_t HeadOf(const unsigned char* codes, std::uint64_t begin, std::uint64_t size,
                     unsigned width) noexcept {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, codes + begin * width, std::min<std::uint64_t>(8, size * width));
  std::uint64_t head = 0;
  for (unsigned char b : bytes) head = head << 8 | b;
  return head;
}

// Precedes on coded sets: true sizes first, then the heads, then the rest.
struct CodedOrder {
  const ItemTable& table;
  const unsigned char* codes;
  unsigned width;

  bool operator()(const Keyed& a, const Keyed& b) const noexcept {
    const std::uint64_t size = table.SizeOf(a.set), other = table.SizeOf(b.set);
    if (size != other) return size > other;
    if (a.head != b.head) return a.head > b.head;
    const std::uint64_t bytes = size * width;
    if (bytes <= 8) return false;
    return std::memcmp(codes + a.set.begin() * width + 8, codes + b.set.begin() * width + 8,
                       bytes - 8) > 0;
  }
};

// The extents' block, widened where it lies to hold `n` keyed extents: the
// keys need no second array beside the extents, and block i's new home lies
// at or above its old one, so filling from the top reads every extent before
// it is overwritten.
Keyed* Widen(ItemTable& table, std::size_t n, const unsigned char* codes, unsigned width) {
  const std::size_t count = table.sets.size();
  void* block = table.sets.release();
  void* wider = std::realloc(block, std::max(count * sizeof(Extent), n * sizeof(Keyed)));
  if (!wider) {
    table.sets.adopt(block, count, count);
    throw std::bad_alloc();
  }
  Extent* const from = static_cast<Extent*>(wider);
  Keyed* const to = static_cast<Keyed*>(wider);
  for (std::size_t i = n; i-- > 0;) {
    const Extent e = from[i];
    to[i] = {HeadOf(codes, e.begin(), table.SizeOf(e), width), e};
  }
  return to;
}

// The inverse: keyed extent i goes back to extent i, below where it was read.
void Narrow(ItemTable& table, Keyed* keyed, std::size_t n, std::size_t count) {
  Extent* const to = reinterpret_cast<Extent*>(keyed);
  for (std::size_t i = 0; i < n; ++i) to[i] = keyed[i].set;
  for (std::size_t i = n; i < count; ++i) to[i] = {0};        // the empty sets
  void* block = std::realloc(keyed, count * sizeof(Extent));  // trims in place
  table.sets.adopt(block ? block : keyed, count, count);
}

}  // namespace

void OrderSets(ItemTable& table, std::pair<Item, Item> range, unsigned /*threads*/) {
  const std::size_t count = table.sets.size();
  if (count < 2) return;
  // Empty sets go last and need no key: they are left out of the sort.
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (table.sets[i].size_field() != 0) table.sets[n++] = table.sets[i];
  }
  const auto [low, high] = range;
  const unsigned width = CodeWidth(low, high);
  Encode(table.items, low, width);
  const unsigned char* const codes = reinterpret_cast<const unsigned char*>(table.items.data());
  Keyed* const keyed = Widen(table, n, codes, width);
  std::sort(keyed, keyed + n, CodedOrder{table, codes, width});
  Narrow(table, keyed, n, count);
  Decode(table.items, low, width);
}

}  // namespace itemsort
