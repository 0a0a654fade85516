// Items recoded in place as short big-endian codes, so that one memcmp compares two sets.
#pragma once

#include <cstddef>
#include <utility>

#include "core/item_table.h"

namespace itemsort {

/// Bytes per code for items spanning `range`: 1, 2 or 4.
unsigned CodeWidth(std::pair<Item, Item> range) noexcept;

/// Rewrites `table.items` in place: item i becomes its offset from
/// `range.first`, big-endian in `width` bytes, at byte i * width. Byte order
/// is then item order. Up to `threads` threads take pieces of `grain` items.
void EncodeItems(ItemTable& table, std::pair<Item, Item> range, unsigned width, unsigned threads,
                 std::size_t grain);

/// The inverse of EncodeItems.
void DecodeItems(ItemTable& table, std::pair<Item, Item> range, unsigned width, unsigned threads,
                 std::size_t grain);

}  // namespace itemsort
