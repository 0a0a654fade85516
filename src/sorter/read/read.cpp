// Reading in large blocks: whole lines are parsed straight out of the block and
// only a line cut by the block's end is carried over to the next read. On
// several threads a block is cut at newlines into pieces parsed side by side.
#include "read/read.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "core/descriptor_io.h"
#include "core/threads.h"
#include "read/parse.h"
#include "read/sort_items.h"

namespace itemsort {
namespace {

// One thread parses 1 MiB at a time; several take 2 MiB each per block, so
// that the pieces' own item buffers stay small beside the table.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::size_t kBlockPerThread = std::size_t{2} << 20;
constexpr std::size_t kLargestBlock = std::size_t{32} << 20;

std::size_t BlockSize(unsigned threads) noexcept {
  return threads <= 1 ? kBlockSize : std::min(kLargestBlock, kBlockPerThread * threads);
}

// Parses the line at `p` onto the end of `items`, sorted; returns the byte
// behind its newline.
const char* ParseSortedLine(const char* p, PodArray<Item>& items) {
  const std::size_t begin = items.size();
  p = ParseItems(p, items) + 1;
  Item* const first = items.data() + begin;
  Item* const end = items.data() + items.size();
  // Most real files are sorted already; checking is cheaper than sorting.
  if (!std::is_sorted(first, end)) SortItems({first, end});
  return p;
}

// Parses the lines of [p, last], where `last` is a newline; the newline behind
// each line stops the parser's scans.
void AppendLines(const char* p, const char* last, ItemTable& table) {
  while (p <= last) {
    const std::size_t begin = table.items.size();
    p = ParseSortedLine(p, table.items);
    table.AddSet(begin);
  }
}

// The lines of one piece of a block, parsed on their own.
struct Piece {
  const char* begin;
  const char* last;           // the piece's final newline
  std::size_t first_set = 0;  // where its sets go in the table
  std::size_t lines = 0;
  PodArray<Item> items;  // kept from block to block: its room is reused
  std::vector<std::pair<std::size_t, std::uint64_t>> giants;  // (set, size)
};

// Cuts [p, last] into at most `count` pieces of about equal size that end at
// newlines; returns how many there are.
std::size_t CutIntoPieces(const char* p, const char* last, std::size_t count,
                          std::vector<Piece>& pool) {
  const std::size_t bytes = static_cast<std::size_t>(last + 1 - p);
  std::size_t n = 0;
  for (const char* begin = p; begin <= last; ++n) {
    const char* end = last;
    if (n + 1 < count) {
      // The target lies at or before `last`, a newline, so one is found.
      const char* const target = std::max(begin, p + bytes * (n + 1) / count);
      end = static_cast<const char*>(
          std::memchr(target, '\n', static_cast<std::size_t>(last + 1 - target)));
    }
    if (pool.size() == n) pool.emplace_back();
    pool[n].begin = begin;
    pool[n].last = end;
    begin = end + 1;
  }
  return n;
}

// The parallel form of AppendLines: lines counted, then parsed into each
// piece's own items with the extents written in place, then the items copied
// into the table side by side. Giant sets, rare, are entered last, in order.
void AppendLinesInPieces(const char* p, const char* last, ItemTable& table, unsigned threads,
                         std::size_t pieces_wanted, std::vector<Piece>& pool) {
  // Cut first: cutting may grow the pool and move its pieces.
  const std::size_t cut = CutIntoPieces(p, last, pieces_wanted, pool);
  const std::span<Piece> pieces(pool.data(), cut);
  ParallelTasks(threads, pieces.size(), [&](std::size_t k) {
    pieces[k].lines =
        static_cast<std::size_t>(std::count(pieces[k].begin, pieces[k].last + 1, '\n'));
  });
  const std::size_t first_set = table.sets.size();
  std::size_t sets = first_set;
  for (Piece& piece : pieces) {
    piece.first_set = sets;
    sets += piece.lines;
  }
  table.sets.resize_for_overwrite(sets);
  ParallelTasks(threads, pieces.size(), [&](std::size_t k) {
    Piece& piece = pieces[k];
    piece.items.resize_for_overwrite(0);
    piece.giants.clear();
    Extent* extent = table.sets.data() + piece.first_set;
    for (const char* at = piece.begin; at <= piece.last; ++extent) {
      const std::size_t begin = piece.items.size();
      at = ParseSortedLine(at, piece.items);
      const std::size_t size = piece.items.size() - begin;
      if (table.IsGiant(size)) {
        piece.giants.emplace_back(static_cast<std::size_t>(extent - table.sets.data()), size);
      }
      *extent = Extent::Of(begin, table.IsGiant(size) ? 0 : size);
    }
  });
  std::vector<std::size_t> base(pieces.size());
  std::size_t items = table.items.size();
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    base[k] = items;
    items += pieces[k].items.size();
  }
  if (items >= Extent::kEndOfOffsets) throw std::bad_alloc();
  table.items.resize_for_overwrite(items);
  ParallelTasks(threads, pieces.size(), [&](std::size_t k) {
    const Piece& piece = pieces[k];
    // A piece of lines without items may have no array at all.
    if (!piece.items.empty()) {
      std::memcpy(table.items.data() + base[k], piece.items.data(),
                  piece.items.size() * sizeof(Item));
    }
    Extent* const first = table.sets.data() + piece.first_set;
    for (Extent* e = first; e != first + piece.lines; ++e) *e = e->Moved(base[k]);
  });
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    for (const auto& [set, size] : pieces[k].giants) {
      table.sets[set] = table.MakeExtent(table.sets[set].begin(), size);
    }
  }
}

// Reads through `source(buffer, capacity)`, which returns the bytes it put
// into the buffer, 0 at the end of input. Each block is filled before it is
// parsed. Nothing is reserved from the input's size: the arrays grow by
// realloc, which remaps large blocks without copying, so a file takes no more
// address space than the same bytes through a pipe.
template <class Source>
ItemTable ReadFrom(Source source, std::size_t capacity, unsigned threads, const Grains& grains,
                   std::uint64_t giant_size) {
  ItemTable table(giant_size);
  // Spare bytes behind the data: the newline that ends an unfinished last line
  // and the eight bytes that the parser may read behind a newline, kept
  // zeroed so that it never reads what no one wrote.
  constexpr std::size_t kSpare = 9;
  PodArray<char> buffer;
  buffer.resize_for_overwrite(capacity + kSpare);
  std::vector<Piece> pool;
  std::size_t filled = 0;  // bytes in buffer: the start of an unfinished line
  for (bool more = true; more;) {
    if (filled == capacity) {
      // One line fills the whole buffer: grow it (by realloc, so a long line
      // is not held twice), the line must be read whole.
      capacity *= 2;
      buffer.resize_for_overwrite(capacity + kSpare);
    }
    const std::size_t carried = filled;
    while (filled < capacity) {
      const std::size_t got = source(buffer.data() + filled, capacity - filled);
      if (got == 0) {
        more = false;
        break;
      }
      filled += got;
    }
    std::memset(buffer.data() + filled, 0, kSpare);
    if (!more && filled != 0 && buffer[filled - 1] != '\n') buffer[filled++] = '\n';
    // The carried bytes hold no newline: look for the last one in the new
    // bytes only, so a long line arriving in pieces is scanned once.
    const char* last =
        static_cast<const char*>(memrchr(buffer.data() + carried, '\n', filled - carried));
    if (!last) continue;
    const std::size_t bytes = static_cast<std::size_t>(last + 1 - buffer.data());
    const std::size_t pieces = PiecesFor(threads, bytes, grains.read_bytes);
    if (pieces <= 1) {
      AppendLines(buffer.data(), last, table);
    } else {
      AppendLinesInPieces(buffer.data(), last, table, threads, pieces, pool);
    }
    filled -= bytes;
    std::memmove(buffer.data(), buffer.data() + bytes, filled);
  }
  // Growth leaves up to half again of room; the later stages need none of it.
  table.items.shrink_to_fit();
  table.sets.shrink_to_fit();
  return table;
}

}  // namespace

ItemTable ReadItemSets(int fd, unsigned threads) {
  return ReadFrom([fd](char* to, std::size_t n) { return ReadSome(fd, to, n); }, BlockSize(threads),
                  threads, Grains{}, ItemTable::kGiantSize);
}

ItemTable ReadItemSets(std::string_view text, std::size_t chunk, unsigned threads,
                       const Grains& grains, std::uint64_t giant_size) {
  chunk = std::max<std::size_t>(chunk, 1);
  return ReadFrom(
      [&text, chunk](char* to, std::size_t n) {
        n = std::min({n, chunk, text.size()});
        std::memcpy(to, text.data(), n);
        text.remove_prefix(n);
        return n;
      },
      std::clamp<std::size_t>(std::min(chunk, text.size()), 1, BlockSize(threads)), threads, grains,
      giant_size);
}

}  // namespace itemsort
