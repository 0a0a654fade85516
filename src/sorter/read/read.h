// Input text -> item table, each set's items put in ascending order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/item_table.h"
#include "core/threads.h"

namespace itemsort {

/// Reads `fd` to its end in large blocks, one set per line; lines may be of
/// any length, and a last line needs no newline. Each block is parsed by up to
/// `threads` threads; the sets keep the input's order. Throws ReadError on a
/// failed read and std::bad_alloc when memory runs out.
ItemTable ReadItemSets(int fd, unsigned threads = 1);

/// The same reader on text in memory, in blocks of `chunk` bytes (a line
/// longer than that grows its block), so that tests cut lines at every place;
/// `grains` sets how small a piece a thread takes, and sets of `giant_size`
/// items or more are giants (ItemTable's side list). Like the descriptor reader
/// it reserves nothing from the input's size, so text with no item leaves the
/// table's item array unallocated, as a pipe does.
ItemTable ReadItemSets(std::string_view text, std::size_t chunk = std::size_t{1} << 20,
                       unsigned threads = 1, const Grains& grains = Grains{},
                       std::uint64_t giant_size = ItemTable::kGiantSize);

}  // namespace itemsort
