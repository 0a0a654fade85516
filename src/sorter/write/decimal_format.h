// The output format: each item as a decimal integer followed by one blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/item_set.h"

namespace itemsort {

/// The most characters one item takes, with its blank: "-2147483648 ".
inline constexpr std::size_t kMaxItemChars = 12;

/// Turns items into text. When the items span a small range, each item's text
/// (blank included) is made once and copied 8 bytes at a time, or 16 where
/// some item takes more than seven characters.
class DecimalFormat {
 public:
  /// Prepares for `count` items in [low, high]: ready-made text is made when
  /// that table is small beside both the range of all items and their number
  /// (most data sets use a few thousand codes).
  DecimalFormat(Item low, Item high, std::size_t count);
  DecimalFormat(DecimalFormat&&) noexcept;
  ~DecimalFormat();

  /// Bytes that formatting may write behind the end of its text (the tail of
  /// a 16-byte copy); the buffer must have them to spare.
  static constexpr std::size_t kSlack = 16;

  /// Writes every item of `set`, each followed by a blank, at `out`; returns
  /// the end of the text.
  /// REQUIRES: room for kMaxItemChars * set.size() + kSlack bytes at `out`.
  char* Format(ItemSpan set, char* out) const noexcept;

 private:
  struct ItemText;
  struct ShortText;
  template <class Text>
  char* FormatFrom(const Text* text, ItemSpan set, char* out) const noexcept;
  std::unique_ptr<ItemText[]> text_;
  std::unique_ptr<ShortText[]> short_;  // instead of text_, when every text fits
  Item low_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace itemsort
