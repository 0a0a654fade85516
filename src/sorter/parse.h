// The text of one line -> its items.
#pragma once

#include <string_view>
#include <vector>

#include "item_set.h"

namespace itemsort {

/// Appends the integers of `line` (no newline in it) to `out`, in reading order.
/// Each integer is optional whitespace (blank, tab, CR, VT, FF), an optional sign
/// and decimal digits; it ends at the first non-digit, so "12-5" gives 12 and -5.
/// The first thing that is not such an integer, or a value outside the 32-bit
/// range, ends the line's set: what was read before it stands.
void ParseLine(std::string_view line, std::vector<Item>& out);

}  // namespace itemsort
