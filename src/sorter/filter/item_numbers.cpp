// Numbering a chunk's items by count: a direct array for narrow ranges, a seeded hash table
// otherwise.
#include "filter/item_numbers.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace itemsort {
namespace {

// A range at most this many times the entries (plus a little) takes the
// direct array: four bytes a place stay within the entries' own size.
constexpr std::uint64_t kDirectPerEntry = 1, kDirectSlack = 1 << 16;

}  // namespace

ItemNumbers::ItemNumbers(std::span<const Item> items, std::uint64_t seed)
    : multiplier_(seed | 1), salt_(static_cast<std::uint32_t>(seed >> 32)) {
  if (!items.empty()) {
    const auto [low, high] = std::ranges::minmax(items);
    const std::uint64_t width =
        std::uint64_t{static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low)} + 1;
    low_ = static_cast<std::uint32_t>(low);
    direct_ = width <= kDirectPerEntry * items.size() + kDirectSlack;
  }
  if (direct_) {
    direct_numbers_.assign(
        static_cast<std::uint32_t>(std::ranges::max(items)) - low_ + std::size_t{1}, kNone);
  } else {
    shift_ = 64 - 4;  // 16 places to start with
    mask_ = 15;
    keys_.assign(16, 0);
    numbers_.assign(16, kNone);
  }
  Count(items);
  RankByCount();
}

ItemNumbers::Number& ItemNumbers::Place(Item x) {
  if (direct_) return direct_numbers_[static_cast<std::uint32_t>(x) - low_];
  std::uint64_t i = Hash(x);
  while (numbers_[i] != kNone && keys_[i] != x) i = (i + 1) & mask_;
  keys_[i] = x;
  return numbers_[i];
}

void ItemNumbers::Grow() {
  std::vector<Item> keys = std::move(keys_);
  std::vector<Number> numbers = std::move(numbers_);
  keys_.assign(2 * keys.size(), 0);
  numbers_.assign(2 * numbers.size(), kNone);
  mask_ = keys_.size() - 1;
  --shift_;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (numbers[i] != kNone) Place(keys[i]) = numbers[i];
  }
}

void ItemNumbers::Count(std::span<const Item> items) {
  for (const Item x : items) {
    Number& n = Place(x);
    if (n != kNone) {
      ++counts_[n];
      continue;
    }
    assert(count_ < kNone && "too many distinct items");
    n = static_cast<Number>(count_++);
    counts_.push_back(1);
    // Kept at most half full, so that probes stay short and always end.
    if (!direct_ && 2 * count_ > keys_.size()) Grow();
  }
}

void ItemNumbers::RankByCount() {
  std::vector<Number> order(count_);
  std::iota(order.begin(), order.end(), Number{0});
  std::ranges::stable_sort(order, [&](Number a, Number b) { return counts_[a] < counts_[b]; });
  std::vector<Number> rank(count_);
  for (std::size_t r = 0; r < count_; ++r) rank[order[r]] = static_cast<Number>(r);
  for (Number& n : direct_ ? direct_numbers_ : numbers_) {
    if (n != kNone) n = rank[n];
  }
  counts_ = std::vector<std::uint64_t>();
}

}  // namespace itemsort
