// The table's bit sets: filled in slices of whole words, then ANDed a few words at a time.
#include "filter/internal/table_bit_sets.h"

#include <algorithm>

#include "core/threads.h"

namespace itemsort {
namespace {

// Words ANDed through all of a lookup's items at once: the AND of unrelated
// items comes to zero over a few words after a few items, and then the next
// words are taken.
constexpr std::size_t kWordsAtOnce = 4;

}  // namespace

template <class R>
TableBitSets<R>::TableBitSets(const RankedSets<R>& sets, std::size_t ranks, unsigned threads,
                              std::size_t grain)
    : words_((sets.size() + 63) / 64), bits_(ranks * words_, 0) {
  // A slice of whole words, so that no two slices write to one word.
  const std::size_t slices = PiecesFor(threads, words_, (grain + 63) / 64);
  ForEachSlice(threads, words_, slices, [&](std::size_t, std::size_t begin, std::size_t end) {
    const std::size_t last = std::min(sets.size(), 64 * end);
    for (std::size_t p = 64 * begin; p < last; ++p) {
      for (const R r : sets[p]) {
        assert(r < ranks && "rank outside the bit sets");
        bits_[std::size_t{r} * words_ + p / 64] |= std::uint64_t{1} << (p % 64);
      }
    }
  });
}

template <class R>
bool TableBitSets<R>::HeldBelow(std::span<const R> set, std::uint32_t bound) const noexcept {
  assert(!set.empty() && bound <= 64 * words_ && "a lookup of no items, or past the table");
  const std::size_t words = (std::size_t{bound} + 63) / 64;
  const std::uint64_t last = bound % 64 ? (std::uint64_t{1} << (bound % 64)) - 1 : ~0ull;
  for (std::size_t w = 0; w < words; w += kWordsAtOnce) {
    const std::size_t n = std::min(kWordsAtOnce, words - w);
    std::uint64_t acc[kWordsAtOnce];
    const std::uint64_t* first = bits_.data() + std::size_t{set[0]} * words_ + w;
    for (std::size_t i = 0; i < n; ++i) acc[i] = first[i];
    if (w + n == words) acc[n - 1] &= last;  // only positions below the bound
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= acc[i];
    for (std::size_t k = 1; k < set.size() && any != 0; ++k) {
      const std::uint64_t* row = bits_.data() + std::size_t{set[k]} * words_ + w;
      any = 0;
      for (std::size_t i = 0; i < n; ++i) any |= acc[i] &= row[i];
    }
    if (any != 0) return true;
  }
  return false;
}

template class TableBitSets<std::uint16_t>;
template class TableBitSets<std::uint32_t>;

}  // namespace itemsort
