// Printing an ordered table: its sets formatted into one large buffer that goes
// out in blocks ending at line boundaries.
#include "write.h"

#include <memory>

#include "decimal_format.h"

namespace itemsort {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

void WriteSets(const ItemTable& table, std::span<const std::uint8_t> keep,
               std::pair<Item, Item> range, ByteSink& sink, unsigned /*threads*/) {
  const DecimalFormat format(range.first, range.second, table.items.size());
  const auto buffer = std::make_unique_for_overwrite<char[]>(kBlockSize + DecimalFormat::kSlack);
  char* const start = buffer.get();
  char* out = start;
  constexpr std::size_t kPerPiece = (kBlockSize - 1) / kMaxItemChars;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!keep.empty() && !keep[i]) continue;
    ItemSpan set = table[i];
    if (kMaxItemChars * set.size() + 1 > kBlockSize - static_cast<std::size_t>(out - start)) {
      sink.Write(start, static_cast<std::size_t>(out - start));
      out = start;
    }
    // A line longer than the whole buffer goes out in buffer-sized pieces.
    while (set.size() > kPerPiece) {
      out = format.Format(set.first(kPerPiece), out);
      sink.Write(start, static_cast<std::size_t>(out - start));
      out = start;
      set = set.subspan(kPerPiece);
    }
    out = format.Format(set, out);
    *out++ = '\n';
  }
  sink.Write(start, static_cast<std::size_t>(out - start));
  sink.Finish();
}

}  // namespace itemsort
