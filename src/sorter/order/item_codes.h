// Items recoded in place as short big-endian codes, so that one memcmp compares two sets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/item_table.h"

namespace itemsort {

/// The code width for items spanning `range`: bytes per code, 1, 2 or 4.
unsigned CodeWidth(std::pair<Item, Item> range) noexcept;

/// Rewrites `table.items` in place: item i becomes its offset from
/// `range.first`, big-endian in `code_width` bytes, at byte i * code_width.
/// Byte order is then item order. Up to `threads` threads take slices of at
/// least `grain` items. REQUIRES: `range` holds every item, code_width is
/// CodeWidth(range) or wider (1, 2 or 4).
void EncodeItems(ItemTable& table, std::pair<Item, Item> range, unsigned code_width,
                 unsigned threads, std::size_t grain);

/// The first eight coded bytes of the set of `size` items from item `begin`,
/// big-endian and zero-padded: sets of one size pad alike, so heads compare
/// like the sets.
inline std::uint64_t CodedHead(const unsigned char* codes, std::uint64_t begin, std::uint64_t size,
                               unsigned code_width) noexcept {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, codes + begin * code_width, std::min<std::uint64_t>(8, size * code_width));
  std::uint64_t head = 0;
  for (unsigned char b : bytes) head = head << 8 | b;
  return head;
}

/// The inverse of EncodeItems, with the same `range` and `code_width`.
void DecodeItems(ItemTable& table, std::pair<Item, Item> range, unsigned code_width,
                 unsigned threads, std::size_t grain);

}  // namespace itemsort
