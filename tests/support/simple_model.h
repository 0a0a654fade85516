// A deliberately plain reading of the tool, the yardstick the fuzzers hold the fast code to:
// lines split one by one, a character-at-a-time parser, std::sort with the set order, an
// all-pairs filter built on binary search, and printing through std::to_string.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/item_set.h"

namespace itemsort::simple {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// The items of one line (given without its newline), read left to right: blanks, an optional
/// sign, digits; the first thing that is not such an integer, or a value outside the 32-bit
/// range, ends the set.
inline std::vector<Item> ParseLine(std::string_view line) {
  std::vector<Item> items;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    if (i == line.size() || !IsDigit(line[i])) return items;
    std::int64_t value = 0;
    bool too_big = false;
    for (; i < line.size() && IsDigit(line[i]); ++i) {
      if (too_big) continue;
      value = value * 10 + (line[i] - '0');
      too_big = value > (std::int64_t{1} << 31);
    }
    if (negative) value = -value;
    if (too_big || value < INT32_MIN || value > INT32_MAX) return items;
    items.push_back(static_cast<Item>(value));
  }
}

/// The lines of `text`: every newline ends one, and text after the last newline is one more.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

/// Whether every item of ascending `a` occurs in ascending `b`, with `a` no longer than `b`.
inline bool Contains(const std::vector<Item>& b, const std::vector<Item>& a) {
  if (a.size() > b.size()) return false;
  for (Item x : a) {
    if (!std::binary_search(b.begin(), b.end(), x)) return false;
  }
  return true;
}

/// One set as the tool prints it: every item followed by a blank, then a newline.
inline std::string Format(const std::vector<Item>& set) {
  std::string line;
  for (Item x : set) line += std::to_string(x) + ' ';
  return line + '\n';
}

/// The whole tool on `text`: every set sorted, the collection ordered, under `filter` each set
/// dropped that a kept set before it contains, and the rest printed.
inline std::string SortItemSets(std::string_view text, bool filter) {
  std::vector<VectorWrapper> sets;
  for (std::string_view line : SplitLines(text)) {
    sets.push_back({ParseLine(line)});
    std::sort(sets.back().elements.begin(), sets.back().elements.end());
  }
  std::sort(sets.begin(), sets.end());
  std::vector<bool> keep(sets.size(), true);
  for (std::size_t i = 0; filter && i < sets.size(); ++i) {
    for (std::size_t j = i + 1; keep[i] && j < sets.size(); ++j) {
      if (keep[j] && Contains(sets[i].elements, sets[j].elements)) keep[j] = false;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (keep[i]) out += Format(sets[i].elements);
  }
  return out;
}

}  // namespace itemsort::simple
