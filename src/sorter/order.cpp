// Ordering sets. Before the sort the items are recoded in place as offsets
// from the smallest item, big-endian, in as few bytes as the range needs
// (1, 2 or 4): byte order is then item order, a comparison is one memcmp, and
// narrow items make it short. Most comparisons are settled without touching
// the items at all, by a 64-bit key in the extent: the size and the first four
// bytes of the coded items.
#include "order.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace itemsort {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint32_t>::max();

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

}  // namespace

void OrderSets(ItemTable& table, std::pair<Item, Item> range, unsigned /*threads*/) {
  if (table.sets.empty()) return;
  const auto [low, high] = range;
  const unsigned width = CodeWidth(low, high);
  Encode(table.items, low, width);
  const unsigned char* const codes = reinterpret_cast<const unsigned char*>(table.items.data());

  // Sets of 2^32 - 1 items or more share one key size; their true sizes are
  // kept aside (there can be only a handful).
  std::vector<Extent> giants;
  for (Extent& e : table.sets) {
    if (e.size >= kSaturated) giants.push_back(e);
    unsigned char head[4] = {0, 0, 0, 0};  // equal sizes pad alike
    std::memcpy(head, codes + e.begin * width, std::min<std::uint64_t>(4, e.size * width));
    const std::uint32_t prefix = std::uint32_t{head[0]} << 24 | std::uint32_t{head[1]} << 16 |
                                 std::uint32_t{head[2]} << 8 | head[3];
    e.size = std::min(e.size, kSaturated) << 32 | prefix;  // until the end, `size` is the key
  }
  auto size_of = [&giants](const Extent& e) -> std::uint64_t {
    const std::uint64_t size = e.size >> 32;
    if (size != kSaturated) return size;
    for (const Extent& g : giants) {
      if (g.begin == e.begin) return g.size;
    }
    return size;
  };
  std::sort(table.sets.begin(), table.sets.end(),
            [codes, width, &size_of, &giants](const Extent& a, const Extent& b) {
              if (a.size != b.size) return a.size > b.size;
              std::uint64_t n = a.size >> 32;
              if (!giants.empty()) {
                n = size_of(a);
                const std::uint64_t nb = size_of(b);
                if (n != nb) return n > nb;
              }
              // Same size, same first four bytes: the rest decides.
              const std::uint64_t bytes = n * width;
              if (bytes <= 4) return false;
              return std::memcmp(codes + a.begin * width + 4, codes + b.begin * width + 4,
                                 bytes - 4) > 0;
            });
  for (Extent& e : table.sets) e.size = size_of(e);
  Decode(table.items, low, width);
}

}  // namespace itemsort
