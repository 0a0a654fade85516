// Reading in large blocks: whole lines are parsed straight out of the block and
// only a line cut by the block's end is carried over to the next read.
#include "read.h"

#include <algorithm>
#include <cstring>

#include "descriptor_io.h"
#include "parse.h"

namespace itemsort {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// Parses the lines of [p, last], where `last` is a newline; the newline behind
// each line stops the parser's scans.
void AppendLines(const char* p, const char* last, ItemTable& table) {
  PodArray<Item>& items = table.items;
  while (p <= last) {
    const std::size_t begin = items.size();
    p = ParseItems(p, items) + 1;
    Item* const first = items.data() + begin;
    Item* const end = items.data() + items.size();
    // Most real files are sorted already; checking is cheaper than sorting.
    if (!std::is_sorted(first, end)) std::sort(first, end);
    table.AddSet(begin);
  }
}

// Reads through `source(buffer, capacity)`, which returns the bytes it put
// into the buffer, 0 at the end of input. Nothing is reserved from the input's
// size: the arrays grow by realloc, which remaps large blocks without copying,
// so a file takes no more address space than the same bytes through a pipe.
template <class Source>
ItemTable ReadFrom(Source source, std::size_t capacity) {
  ItemTable table;
  // Spare bytes behind the data: the newline that ends an unfinished last line
  // and the eight bytes that the parser may read behind a newline, kept
  // zeroed so that it never reads what no one wrote.
  constexpr std::size_t kSpare = 9;
  PodArray<char> buffer;
  buffer.resize_for_overwrite(capacity + kSpare);
  std::size_t filled = 0;  // bytes in buffer: the start of an unfinished line
  for (;;) {
    if (filled == capacity) {
      // One line fills the whole buffer: grow it (by realloc, so a long line
      // is not held twice), the line must be read whole.
      capacity *= 2;
      buffer.resize_for_overwrite(capacity + kSpare);
    }
    const std::size_t got = source(buffer.data() + filled, capacity - filled);
    if (got == 0) break;
    char* const fresh = buffer.data() + filled;
    const std::size_t size = filled + got;
    std::memset(buffer.data() + size, 0, kSpare);
    // The carried bytes hold no newline: look for the last one in the new bytes
    // only, so a long line arriving in pipe-sized pieces is scanned once.
    const char* last = static_cast<const char*>(memrchr(fresh, '\n', got));
    if (!last) {
      filled = size;
      continue;
    }
    AppendLines(buffer.data(), last, table);
    const std::size_t used = static_cast<std::size_t>(last + 1 - buffer.data());
    filled = size - used;
    std::memmove(buffer.data(), buffer.data() + used, filled);
  }
  if (filled != 0) {
    buffer[filled] = '\n';
    AppendLines(buffer.data(), buffer.data() + filled, table);
  }
  // Growth leaves up to half again of room; the later stages need none of it.
  table.items.shrink_to_fit();
  table.sets.shrink_to_fit();
  return table;
}

}  // namespace

ItemTable ReadItemSets(int fd, unsigned /*threads*/) {
  return ReadFrom([fd](char* to, std::size_t n) { return ReadSome(fd, to, n); }, kBlockSize);
}

ItemTable ReadItemSets(std::string_view text, std::size_t chunk, unsigned /*threads*/) {
  chunk = std::max<std::size_t>(chunk, 1);
  return ReadFrom(
      [&text, chunk](char* to, std::size_t n) {
        n = std::min({n, chunk, text.size()});
        std::memcpy(to, text.data(), n);
        text.remove_prefix(n);
        return n;
      },
      std::clamp<std::size_t>(text.size(), 64, kBlockSize));
}

}  // namespace itemsort
