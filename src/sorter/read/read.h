// Input text -> item table, each set's items put in ascending order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/item_table.h"
#include "core/pod_array.h"
#include "core/threads.h"

namespace itemsort {

/// Where the reader's bytes come from: `source(buffer, capacity)` puts up to
/// `capacity` bytes into the buffer and returns how many, 0 at the end of input.
using ByteSource = std::function<std::size_t(char*, std::size_t)>;

/// The bytes an item table holds: its items and its extents.
inline std::size_t TableBytes(const ItemTable& table) noexcept {
  return table.items.size() * sizeof(Item) + table.sets.size() * sizeof(Extent);
}

/// Reads one set per line from a source in large blocks, so that a caller
/// may take the input whole or in parts of bounded size. Lines may be of any
/// length, and a last line needs no newline. Only a line cut by a block's end
/// is carried over to the next block. Each block is parsed by up to `threads`
/// threads; the sets keep the input's order.
class LineReader {
 public:
  /// `block` is the first block's size (a longer line grows it); `grains`
  /// sets how small a slice a thread takes.
  /// REQUIRES: block >= 1.
  LineReader(ByteSource source, std::size_t block, unsigned threads, const Grains& grains);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// Appends the sets of whole blocks to `table`, one block at least, until
  /// the input ends or the table holds at least `limit` bytes (TableBytes).
  /// When the input ends, the table's spare room is given back. Throws what
  /// the source throws, and std::bad_alloc when memory runs out.
  void ReadInto(ItemTable& table, std::size_t limit = static_cast<std::size_t>(-1));

  /// True once every byte of the source has gone into a table; the reader
  /// has given back its buffers then.
  bool Finished() const noexcept { return finished_; }

  /// The bytes taken from the source so far.
  std::uint64_t BytesRead() const noexcept { return bytes_read_; }

  /// From now on lines without items are only counted, not put in the table:
  /// a file of empty lines would otherwise take an extent of 8 bytes for each
  /// byte of input. They are all alike and go last, so a caller can print
  /// them from the count.
  void SetEmptySetsAside() noexcept { set_aside_ = true; }
  /// The lines without items counted since SetEmptySetsAside, then zero:
  /// counting stops and later empty lines go in the table again.
  std::uint64_t TakeEmptySets() noexcept {
    set_aside_ = false;
    return std::exchange(empty_sets_, 0);
  }

  struct LineSlice;  ///< the lines of one slice of a block (the reader's own)

 private:
  void FillBlock();
  void ParseBlock(ItemTable& table);

  ByteSource source_;
  unsigned threads_;
  Grains grains_;
  PodArray<char> buffer_;
  std::size_t capacity_;     // the block's size; the buffer has spare bytes behind it
  std::size_t filled_ = 0;   // bytes in the buffer
  std::size_t carried_ = 0;  // of them, the start of a line cut by the last block's end
  bool at_end_ = false;      // the source has nothing more
  bool finished_ = false;
  bool set_aside_ = false;  // empty lines are counted, not stored
  std::uint64_t empty_sets_ = 0;
  std::uint64_t bytes_read_ = 0;
  std::vector<LineSlice> slices_;  // kept from block to block: their room is reused
};

/// The size of the reader's block on `threads` threads.
std::size_t ReadBlockSize(unsigned threads) noexcept;

/// Reads `fd` to its end. Throws ReadError on a failed read and
/// std::bad_alloc when memory runs out.
ItemTable ReadItemSets(int fd, unsigned threads = 1);

/// The same reader on text in memory, in blocks of `chunk` bytes (a line
/// longer than that grows its block), so that tests cut lines at every place;
/// `grains` sets how small a slice a thread takes, and sets of `giant_size`
/// items or more are giants (ItemTable's side list). Like the descriptor reader
/// it reserves nothing from the input's size, so text with no item leaves the
/// table's item array unallocated, as a pipe does.
ItemTable ReadItemSets(std::string_view text, std::size_t chunk = std::size_t{1} << 20,
                       unsigned threads = 1, const Grains& grains = Grains{},
                       std::uint64_t giant_size = ItemTable::kGiantSize);

/// A source that hands out `text` in reads of at most `chunk` bytes; it keeps
/// a view of the text, which must outlive it. REQUIRES: chunk >= 1.
ByteSource TextSource(std::string_view text, std::size_t chunk);

/// A source that reads `fd`; throws ReadError on a failed read.
ByteSource DescriptorSource(int fd);

}  // namespace itemsort
