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

// One item's text with its blank, padded so that it is copied in one move:
// 16 bytes, or 8 where every text takes at most seven characters (a table
// half the size stays in the cache for twice the items).
struct DecimalFormat::ItemText {
  char text[15];
  std::uint8_t size;
};
struct DecimalFormat::ShortText {
  char text[7];
  std::uint8_t size;
};

namespace {

template <class Text>
std::unique_ptr<Text[]> MakeTexts(Item low, std::uint32_t span) {
  auto texts = std::make_unique_for_overwrite<Text[]>(span);
  for (std::uint32_t i = 0; i < span; ++i) {
    char text[kMaxItemChars];
    const char* end = FormatItem(static_cast<Item>(static_cast<std::uint32_t>(low) + i), text);
    Text& t = texts[i];
    t.size = static_cast<std::uint8_t>(end - text);
    std::memcpy(t.text, text, t.size);
  }
  return texts;
}

}  // namespace

DecimalFormat::DecimalFormat(Item low, Item high, std::size_t count) {
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
  if (count == 0 || high < low || span > (std::uint64_t{1} << 16) ||
      span > 4 * std::uint64_t{count} + 256) {
    return;
  }
  // "-99999 " and "999999 " are the longest texts of seven characters.
  if (low >= -99999 && high <= 999999) {
    short_ = MakeTexts<ShortText>(low, static_cast<std::uint32_t>(span));
  } else {
    text_ = MakeTexts<ItemText>(low, static_cast<std::uint32_t>(span));
  }
  low_ = low;
  count_ = static_cast<std::uint32_t>(span);
}

DecimalFormat::DecimalFormat(DecimalFormat&&) noexcept = default;
DecimalFormat::~DecimalFormat() = default;

template <class Text>
char* DecimalFormat::FormatFrom(const Text* text, ItemSpan set, char* out) const noexcept {
  for (Item x : set) {
    const std::uint32_t i = static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(low_);
    if (i < count_) {
      std::memcpy(out, &text[i], sizeof(Text));
      out += text[i].size;
    } else {
      out = FormatItem(x, out);
    }
  }
  return out;
}

char* DecimalFormat::Format(ItemSpan set, char* out) const noexcept {
  if (short_) return FormatFrom(short_.get(), set, out);
  return FormatFrom(text_.get(), set, out);
}

}  // namespace itemsort
