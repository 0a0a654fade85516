// Items recoded in place as short big-endian codes, so that one memcmp compares two sets.
#pragma once

#include <cstddef>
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

/// The inverse of EncodeItems, with the same `range` and `code_width`.
void DecodeItems(ItemTable& table, std::pair<Item, Item> range, unsigned code_width,
                 unsigned threads, std::size_t grain);

}  // namespace itemsort
