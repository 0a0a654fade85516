// Input text -> item table, each set's items put in ascending order.
#pragma once

#include <string_view>

#include "item_table.h"

namespace itemsort {

/// Appends one set per line of `text` to `table`. The last line needs no
/// newline; a newline at the very end does not start another (empty) line.
void AppendLines(std::string_view text, ItemTable& table);

/// Reads `fd` to its end in large blocks; lines may be of any length.
/// Throws ReadError on a failed read and std::bad_alloc when memory runs out.
ItemTable ReadItemSets(int fd);

}  // namespace itemsort
