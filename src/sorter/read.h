// Input text -> item table, each set's items put in ascending order.
#pragma once

#include <cstddef>
#include <string_view>

#include "item_table.h"

namespace itemsort {

/// Reads `fd` to its end in large blocks, one set per line; lines may be of
/// any length, and a last line needs no newline. Throws ReadError on a failed
/// read and std::bad_alloc when memory runs out.
ItemTable ReadItemSets(int fd, unsigned threads = 1);

/// The same reader on text in memory, handed over `chunk` bytes at a time as
/// a pipe would, so that tests can cut lines at every place. Like the
/// descriptor reader it reserves nothing from the input's size, so text with
/// no item leaves the table's item array unallocated, as a pipe does.
ItemTable ReadItemSets(std::string_view text, std::size_t chunk = std::size_t{1} << 20,
                       unsigned threads = 1);

}  // namespace itemsort
