// The output format: each item as a decimal integer followed by one blank.
#include "write/decimal_format.h"

#include <charconv>
#include <cstring>

namespace itemsort {
namespace {

// std::to_chars measured as fast as or faster than a two-digits-at-a-time
// formatter on wide-ranged items, where it is used; small ranges copy text.
char* FormatItem(Item x, char* out) noexcept {
  out = std::to_chars(out, out + kMaxItemChars, x).ptr;
  *out++ = ' ';
  return out;
}

}  // namespace

// One item's text with its blank, padded so that it is copied in one move.
struct DecimalFormat::ItemText {
  char text[15];
  std::uint8_t size;
};

DecimalFormat::DecimalFormat(Item low, Item high, std::size_t count) {
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
  if (count == 0 || high < low || span > (std::uint64_t{1} << 16) ||
      span > 4 * std::uint64_t{count} + 256) {
    return;
  }
  text_ = std::make_unique_for_overwrite<ItemText[]>(span);
  for (std::uint32_t i = 0; i < span; ++i) {
    ItemText& t = text_[i];
    const char* end = FormatItem(static_cast<Item>(static_cast<std::uint32_t>(low) + i), t.text);
    t.size = static_cast<std::uint8_t>(end - t.text);
  }
  low_ = low;
  count_ = static_cast<std::uint32_t>(span);
}

DecimalFormat::DecimalFormat(DecimalFormat&&) noexcept = default;
DecimalFormat::~DecimalFormat() = default;

char* DecimalFormat::Format(ItemSpan set, char* out) const noexcept {
  for (Item x : set) {
    const std::uint32_t i = static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(low_);
    if (i < count_) {
      std::memcpy(out, &text_[i], sizeof(ItemText));
      out += text_[i].size;
    } else {
      out = FormatItem(x, out);
    }
  }
  return out;
}

}  // namespace itemsort
