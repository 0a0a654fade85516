// Turning a caller's compressed-row sets into the tool's item table: checked, copied, sorted.
#include "sets/table_from_view.h"

#include <cassert>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/threads.h"
#include "read/sort_items.h"

namespace itemsort {
namespace {

[[noreturn]] void Malformed(const std::string& what) {
  throw std::invalid_argument("malformed offsets: " + what);
}

// At least this many sets sorted by one task, as the tool's order stage splits its work.
constexpr std::size_t kSetsPerTask = std::size_t{1} << 14;

}  // namespace

void CheckOffsets(SetsView sets) {
  const auto& off = sets.offsets;
  if (off.empty()) Malformed("no offsets (n sets take n + 1 offsets, 0 sets one)");
  if (off[0] < 0) Malformed("offsets[0] = " + std::to_string(off[0]) + " is negative");
  for (std::size_t i = 1; i < off.size(); ++i) {
    if (off[i] < off[i - 1]) {
      Malformed("set " + std::to_string(i - 1) + " ends at offsets[" + std::to_string(i) + "] = " +
                std::to_string(off[i]) + ", before it begins at " + std::to_string(off[i - 1]));
    }
  }
  const auto last = static_cast<std::uint64_t>(off.back());
  if (last > sets.items.size()) {
    Malformed("the last offset, offsets[" + std::to_string(off.size() - 1) +
              "] = " + std::to_string(last) + ", is past the " + std::to_string(sets.items.size()) +
              " items");
  }
}

ItemTable TableFromView(SetsView sets, unsigned threads) {
  const std::size_t n = sets.size();
  const auto base = static_cast<std::size_t>(sets.offsets[0]);
  const auto total = static_cast<std::size_t>(sets.offsets[n]) - base;
  ItemTable table;
  table.items.resize_for_overwrite(total);
  table.sets.reserve(n);
  // Extents in input order: a giant's size goes to the side list, which wants them in order.
  for (std::size_t i = 0; i < n; ++i) {
    const auto begin = static_cast<std::uint64_t>(sets.offsets[i]) - base;
    const auto end = static_cast<std::uint64_t>(sets.offsets[i + 1]) - base;
    table.sets.push_back(table.MakeExtent(begin, end - begin));
  }
  const std::size_t tasks = SlicesFor(threads, n, kSetsPerTask);
  ForEachSlice(threads, n, tasks, [&](std::size_t, std::size_t first, std::size_t stop) {
    const auto from = static_cast<std::size_t>(sets.offsets[first]);
    const auto to = static_cast<std::size_t>(sets.offsets[stop]);
    if (to > from) {
      std::memcpy(table.items.data() + (from - base), sets.items.data() + from,
                  (to - from) * sizeof(Item));
    }
    for (std::size_t i = first; i < stop; ++i) {
      const auto begin = static_cast<std::size_t>(sets.offsets[i]) - base;
      const auto end = static_cast<std::size_t>(sets.offsets[i + 1]) - base;
      SortItems({table.items.data() + begin, end - begin});
    }
  });
  return table;
}

}  // namespace itemsort
