// The whole tool in process on arbitrary bytes, with and without the containment filter:
// the production pipeline, fed in chunks, must print exactly what the plain model prints,
// and its output, read back, must keep the tool's promises on its own.
//
// The reader reserves nothing from the text's size, as for a pipe, so text with no item
// reaches the later stages with no item array at all. Every run is repeated on three
// threads with the finest pieces, so that the parallel reader, ordering and writer see
// small inputs cut everywhere, and must print the same bytes.
//
// Input: byte 0 picks the filter (bit 0) and the reader's block size (the other bits);
// the rest is the text on standard input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "core/item_set.h"
#include "filter/containment_filter.h"
#include "run.h"
#include "simple_model.h"

namespace {

using itemsort::Item;
using itemsort::fuzz::Check;
using itemsort::fuzz::Fail;

// The plain model is quadratic: a bound keeps every run fast and any out-of-memory real.
constexpr std::size_t kMaxInput = 4096;

// Reads the output back on its own terms: every line is well formed and ascending, the
// lines stand in the tool's order, and under the filter no line is contained in an earlier.
void CheckOutput(std::string_view out, bool filter) {
  Check(out.empty() || out.back() == '\n', "output ends inside a line");
  std::vector<std::vector<Item>> lines;
  for (std::string_view line : itemsort::simple::SplitLines(out)) {
    std::vector<Item> items = itemsort::simple::ParseLine(line);
    Check(itemsort::simple::Format(items) == std::string(line) + '\n', "line not as printed");
    Check(std::is_sorted(items.begin(), items.end()), "line not ascending");
    if (!lines.empty()) {
      Check(!itemsort::Precedes(items, lines.back()), "lines out of order");
    }
    for (std::size_t i = 0; filter && i < lines.size(); ++i) {
      Check(!itemsort::simple::Contains(lines[i], items), "kept line contained in an earlier");
    }
    lines.push_back(std::move(items));
  }
}

}  // namespace

namespace {

// The filter without its table of all subsets, which small inputs would
// otherwise always take, in the smallest parallel slices, its groups in
// strategy `S`.
template <itemsort::FilterOptions::GroupStrategy S>
itemsort::KeepFlags ListsOnly(const itemsort::ItemTable& ordered, itemsort::ItemBounds range,
                              const itemsort::FilterOptions& options) {
  itemsort::FilterOptions changed = options;
  changed.grain = 1;
  changed.superset_table = false;
  changed.group_strategy = S;
  return itemsort::IndexedContainmentFilter(ordered, range, changed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const bool filter = (data[0] & 1) != 0;
  const std::size_t step = data[0] >> 1;
  const std::size_t chunk = step == 0 ? std::size_t{1} << 20 : step;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string expected = itemsort::simple::SortItemSets(text, filter);
  itemsort::ContainmentFilter indexed = nullptr;
  if (filter) indexed = itemsort::IndexedContainmentFilter;
  const std::string actual = itemsort::SortItemSets(text, indexed, chunk);
  if (actual != expected) Fail("production output differs from the model", expected, actual);
  const std::string threaded =
      itemsort::SortItemSets(text, indexed, chunk, 3, itemsort::Grains::Finest());
  if (threaded != expected)
    Fail("output on three threads differs from the model", expected, threaded);
  if (filter) {
    const std::string plain = itemsort::SortItemSets(text, itemsort::PlainContainmentFilter, chunk);
    if (plain != expected) Fail("plain filter's output differs from the model", expected, plain);
    using Strategy = itemsort::FilterOptions::GroupStrategy;
    const std::string lists = itemsort::SortItemSets(text, ListsOnly<Strategy::kHashed>, chunk, 3,
                                                     itemsort::Grains::Finest());
    if (lists != expected)
      Fail("holder lists alone on three threads differ from the model", expected, lists);
    const std::string bits = itemsort::SortItemSets(text, ListsOnly<Strategy::kBitSliced>, chunk, 3,
                                                    itemsort::Grains::Finest());
    if (bits != expected)
      Fail("bit-sliced holders on three threads differ from the model", expected, bits);
  } else {
    const std::size_t lines = itemsort::simple::SplitLines(text).size();
    Check(static_cast<std::size_t>(std::count(actual.begin(), actual.end(), '\n')) == lines,
          "a set lost or gained");
  }
  CheckOutput(actual, filter);
  return 0;
}
