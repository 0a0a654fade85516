#include "order.h"

#include <algorithm>

namespace itemsort {

void OrderSets(ItemTable& table) {
  const Item* const items = table.items.data();
  std::sort(table.sets.begin(), table.sets.end(), [items](const Extent& a, const Extent& b) {
    return Precedes({items + a.begin, a.size}, {items + b.begin, b.size});
  });
}

}  // namespace itemsort
