// An input read and put into the tool's order, as the filter's passes are handed it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/item_table.h"
#include "order/order.h"
#include "read/read.h"

namespace itemsort {

inline ItemTable OrderedTable(const std::string& input) {
  ItemTable table = ReadItemSets(input);
  OrderSets(table, ItemRange(table));
  return table;
}

// The first position of each size class of an ordered table.
inline std::vector<std::uint32_t> ClassBegins(const ItemTable& table) {
  std::vector<std::uint32_t> begins;
  for (std::size_t p = 0; p < table.size(); ++p) {
    if (p == 0 || table[p].size() != table[p - 1].size()) {
      begins.push_back(static_cast<std::uint32_t>(p));
    }
  }
  return begins;
}

}  // namespace itemsort
