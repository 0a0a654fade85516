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

// Item i's code lands at byte i * width, never beyond byte 4 * i where item i
// itself is read, so a forward pass can recode in place.
void Encode(PodArray<Item>& items, Item low, unsigned width) noexcept {
  unsigned char* out = reinterpret_cast<unsigned char*>(items.data());
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::uint32_t code = static_cast<std::uint32_t>(items[i]) - static_cast<std::uint32_t>(low);
    for (unsigned b = width; b-- > 0; code >>= 8) out[i * width + b] = static_cast<unsigned char>(code);
  }
}

// The inverse, backwards: item i is written at or after the byte its code is read.
void Decode(PodArray<Item>& items, Item low, unsigned width) noexcept {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(items.data());
  for (std::size_t i = items.size(); i-- > 0;) {
    std::uint32_t code = 0;
    for (unsigned b = 0; b < width; ++b) code = code << 8 | in[i * width + b];
    items[i] = static_cast<Item>(code + static_cast<std::uint32_t>(low));
  }
}

}  // namespace

void OrderSets(ItemTable& table) {
  if (table.sets.empty()) return;
  Item low = 0, high = 0;
  if (!table.items.empty()) {
    const auto [lo, hi] = std::minmax_element(table.items.begin(), table.items.end());
    low = *lo;
    high = *hi;
  }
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
