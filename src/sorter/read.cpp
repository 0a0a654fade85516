// Reading in large blocks: whole lines are parsed straight out of the block and
// only a line cut by the block's end is carried over to the next read.
#include "read.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "errors.h"
#include "parse.h"

namespace itemsort {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

void AppendLine(std::string_view line, ItemTable& table) {
  const std::size_t begin = table.items.size();
  ParseLine(line, table.items);
  std::sort(table.items.begin() + static_cast<std::ptrdiff_t>(begin), table.items.end());
  table.sets.push_back({begin, table.items.size() - begin});
}

// Parses every line of [text, text + size) that ends with a newline; returns the
// number of bytes consumed.
std::size_t AppendWholeLines(const char* text, std::size_t size, ItemTable& table) {
  const char* p = text;
  const char* const end = text + size;
  while (const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
    const char* eol = static_cast<const char*>(nl);
    AppendLine({p, static_cast<std::size_t>(eol - p)}, table);
    p = eol + 1;
  }
  return static_cast<std::size_t>(p - text);
}

}  // namespace

void AppendLines(std::string_view text, ItemTable& table) {
  const std::size_t used = AppendWholeLines(text.data(), text.size(), table);
  if (used != text.size()) AppendLine(text.substr(used), table);
}

ItemTable ReadItemSets(int fd) {
  ItemTable table;
  std::size_t capacity = kBlockSize;
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t filled = 0;  // bytes in buffer: the start of an unfinished line
  for (;;) {
    if (filled == capacity) {
      // One line fills the whole buffer: grow it, the line must be read whole.
      auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);
      std::memcpy(bigger.get(), buffer.get(), filled);
      buffer = std::move(bigger);
      capacity *= 2;
    }
    const ssize_t got = ::read(fd, buffer.get() + filled, capacity - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ReadError(errno);
    }
    if (got == 0) break;
    const std::size_t size = filled + static_cast<std::size_t>(got);
    // The carried bytes hold no newline: look for one in the new bytes only, so
    // a long line arriving in pipe-sized pieces is scanned once, not once a read.
    if (!std::memchr(buffer.get() + filled, '\n', static_cast<std::size_t>(got))) {
      filled = size;
      continue;
    }
    const std::size_t used = AppendWholeLines(buffer.get(), size, table);
    filled = size - used;
    std::memmove(buffer.get(), buffer.get() + used, filled);
  }
  if (filled != 0) AppendLine({buffer.get(), filled}, table);
  return table;
}

}  // namespace itemsort
