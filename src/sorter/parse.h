// The text of one line -> its items.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "item_set.h"

namespace itemsort {

namespace parse_detail {
constexpr bool IsBlank(unsigned char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
constexpr bool IsDigit(unsigned char c) noexcept { return static_cast<unsigned>(c - '0') < 10u; }
}  // namespace parse_detail

/// Appends the integers of the line starting at `p` to `out` and returns the
/// address of the newline that ends the line.
/// REQUIRES: a '\n' ends the line; it stops every scan, so no bound is checked.
///
/// Each integer is optional whitespace (blank, tab, CR, VT, FF), an optional
/// sign and decimal digits; it ends at the first non-digit, so "12-5" gives 12
/// and -5. The first thing that is not such an integer, or a value outside the
/// 32-bit range, ends the line's set: what was read before it stands.
template <class Out>
const char* ParseItems(const char* p, Out& out) {
  using namespace parse_detail;
  for (;;) {
    while (IsBlank(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (!IsDigit(static_cast<unsigned char>(*p))) break;
    // 2^31 fits only as a negative value; stopping beyond it keeps the
    // accumulator in range whatever the run of digits.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
    std::uint64_t value = static_cast<unsigned char>(*p++ - '0');
    while (IsDigit(static_cast<unsigned char>(*p))) {
      value = value * 10 + static_cast<unsigned char>(*p++ - '0');
      if (value > kLimit) goto rest_ignored;
    }
    if (negative) {
      out.push_back(static_cast<Item>(-static_cast<std::int64_t>(value)));
    } else if (value == kLimit) {
      break;
    } else {
      out.push_back(static_cast<Item>(value));
    }
  }
rest_ignored:
  while (*p != '\n') ++p;
  return p;
}

/// ParseItems on a line given without its newline (which it must not contain).
void ParseLine(std::string_view line, std::vector<Item>& out);

}  // namespace itemsort
