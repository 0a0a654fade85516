// Items recoded in place as short big-endian codes, so that one memcmp compares two sets.
#include "order/item_codes.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "order/in_place_rounds.h"

namespace itemsort {
namespace {

// Recoding works on blocks of kBlock items, read whole before any byte is
// written, so that the compiler can vectorise both halves.
constexpr std::size_t kBlock = 16;

// Item i's code lands at byte i * W, never beyond byte 4 * i where item i
// itself is read, so a forward pass can recode in place.
template <unsigned W>
void EncodeAs(Item* items, std::size_t begin, std::size_t n, std::uint32_t low) noexcept {
  unsigned char* const out = reinterpret_cast<unsigned char*>(items);
  for (std::size_t i = begin; i < n; i += kBlock) {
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
void DecodeAs(Item* items, std::size_t begin, std::size_t n, std::uint32_t low) noexcept {
  const unsigned char* const in = reinterpret_cast<const unsigned char*>(items);
  for (std::size_t end = n; end > begin;) {
    const std::size_t m = std::min(kBlock, end - begin);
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

template <class Pass>
void ForCodeWidth(unsigned code_width, Pass&& pass) {
  if (code_width == 1) pass(std::integral_constant<unsigned, 1>{});
  if (code_width == 2) pass(std::integral_constant<unsigned, 2>{});
  if (code_width == 4) pass(std::integral_constant<unsigned, 4>{});
}

// Encoding runs upwards (codes are no wider than items), decoding downwards.
template <bool kEncode>
void Recode(ItemTable& table, std::pair<Item, Item> range, unsigned code_width, unsigned threads,
            std::size_t grain) {
  assert((code_width == 1 || code_width == 2 || code_width == 4) && "code width not 1, 2 or 4");
  assert(code_width >= CodeWidth(range) && "codes too narrow for the range");
  Item* const items = table.items.data();
  const std::size_t n = table.items.size();
  const auto low = static_cast<std::uint32_t>(range.first);
  ForCodeWidth(code_width, [&](auto w) {
    auto pass = [&](std::size_t begin, std::size_t end) {
      if constexpr (kEncode) {
        EncodeAs<w()>(items, begin, end, low);
      } else {
        DecodeAs<w()>(items, begin, end, low);
      }
    };
    if constexpr (kEncode) {
      UpwardRounds(threads, n, grain, pass);
    } else {
      DownwardRounds(threads, n, grain, pass);
    }
  });
}

}  // namespace

unsigned CodeWidth(std::pair<Item, Item> range) noexcept {
  const auto span =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(range.second) - range.first);
  return span <= 0xFF ? 1 : span <= 0xFFFF ? 2 : 4;
}

void EncodeItems(ItemTable& table, std::pair<Item, Item> range, unsigned code_width,
                 unsigned threads, std::size_t grain) {
  assert(CoversItems(range, table) && "an item lies outside the range");
  Recode<true>(table, range, code_width, threads, grain);
}

void DecodeItems(ItemTable& table, std::pair<Item, Item> range, unsigned code_width,
                 unsigned threads, std::size_t grain) {
  Recode<false>(table, range, code_width, threads, grain);
}

}  // namespace itemsort
