// Printing an ordered table: its sets as text, in large blocks, to a sink.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "core/item_table.h"
#include "core/threads.h"
#include "write/byte_sink.h"

namespace itemsort {

/// Writes every set of `table` whose flag in `keep` is non-zero (every set
/// when `keep` is empty) as one line: each item followed by one blank, then a
/// newline. `range` is the table's ItemRange (items outside it are printed
/// right, only slower). Up to `threads` threads format blocks of at most
/// `grains.write_bytes` in parallel; the blocks go out in order, whole lines
/// at a time, and only a line longer than a block is split. Then come
/// `empty_lines` empty lines (empty sets kept out of the table). Ends with
/// `sink.Finish()`; throws what the sink throws.
/// REQUIRES: `keep` is empty or holds one flag per set of `table`.
void WriteSets(const ItemTable& table, std::span<const std::uint8_t> keep,
               std::pair<Item, Item> range, ByteSink& sink, unsigned threads = 1,
               const Grains& grains = Grains{}, std::uint64_t empty_lines = 0);

}  // namespace itemsort
