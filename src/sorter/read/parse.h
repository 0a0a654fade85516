// The text of one line -> its items.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/item_set.h"

namespace itemsort {

/// How many bytes behind a line's newline ParseItems may read.
inline constexpr std::size_t kParseSlack = 15;

namespace parse_detail {

constexpr bool IsBlank(unsigned char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
constexpr bool IsDigit(unsigned char c) noexcept { return static_cast<unsigned>(c - '0') < 10u; }

inline std::uint64_t Load8(const char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The number of leading decimal digits of the 8 bytes at p (8 if all are).
inline int DigitRun(std::uint64_t v) noexcept {
  const std::uint64_t t = v ^ 0x3030303030303030ull;  // digits become bytes 0..9
  const std::uint64_t high = 0x8080808080808080ull;
  // A byte's top bit ends up set exactly when it is not 0..9; masking first
  // keeps each byte's sum from carrying into the next.
  const std::uint64_t non_digit = (((t & ~high) + 0x7676767676767676ull) | t) & high;
  return non_digit ? std::countr_zero(non_digit) / 8 : 8;
}

// The value of the first `n` (1..8) bytes of v, all digits: the first digit is
// the lowest byte. Pairs, then quads, then the two halves are combined by
// multiplication.
inline std::uint32_t DigitsValue(std::uint64_t v, int n) noexcept {
  v = (v & 0x0F0F0F0F0F0F0F0Full) << (64 - 8 * n);
  v = (v * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  v = ((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  return static_cast<std::uint32_t>(v);
}

#if defined(__SSE2__)
// Where reading a window of numbers one blank apart ended: at the blank of
// the next window (`go_on`), or at the blank before a number that the
// general loop must take.
struct WindowEnd {
  const char* at;
  bool go_on;
};

// A window of digits and single blanks alone, from its blank at `p`, its
// blanks' mask `blanks`: every number between two blanks comes straight from
// the mask, with no test of its own, and the next window starts at the last.
template <class Out>
WindowEnd NumbersBetweenBlanks(const char* p, unsigned blanks, Out& out) {
  unsigned rest = blanks & (blanks - 1), at = 0;
  if (rest == 0) return {p, false};  // fifteen digits or more
  do {
    const auto next = static_cast<unsigned>(std::countr_zero(rest));
    if (next - at > 8) return {p + at, false};  // eight digits or more
    out.push_back(
        static_cast<Item>(DigitsValue(Load8(p + at + 1), static_cast<int>(next - at - 1))));
    at = next;
    rest &= rest - 1;
  } while (rest != 0);
  return {p + at, true};
}
#endif

// The common case, unsigned numbers of at most seven digits one blank apart,
// from the blank at `p`: their values go to `out`. Returns the blank before a
// number that the general loop must take, or the byte that ended the run.
template <class Out>
const char* NumbersOneBlankApart(const char* p, Out& out) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: the digits and blanks of the window are found at
  // once, so each number's end comes from a bit mask, not from the load and
  // scan of the number before it.
  while (*p == ' ') {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i off = _mm_xor_si128(_mm_sub_epi8(v, _mm_set1_epi8('0')), _mm_set1_epi8(-128));
    const unsigned digits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(off, _mm_set1_epi8(-128 + 10))));
    const unsigned blanks =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    if ((digits | blanks) == 0xFFFFu && (blanks & blanks >> 1) == 0) {
      const WindowEnd end = NumbersBetweenBlanks(p, blanks, out);
      if (!end.go_on) return end.at;
      p = end.at;
      continue;
    }
    const unsigned ends = ~digits | 0x10000u;  // a non-digit, or the window's end
    unsigned from = 1;                         // behind the blank
    for (;;) {
      if (!(digits >> from & 1)) return p + from - 1;
      const unsigned end = from + static_cast<unsigned>(std::countr_zero(ends >> from));
      if (end - from > 7) return p + from - 1;  // eight digits or more
      if (end > 15) {
        // The number may go on past the window (so it began past the first
        // eight bytes): a new window starts at its blank.
        p += from - 1;
        break;
      }
      out.push_back(static_cast<Item>(DigitsValue(Load8(p + from), static_cast<int>(end - from))));
      if (!(blanks >> end & 1)) return p + end;
      from = end + 1;
      if (from > 15) {
        p += end;
        break;
      }
    }
  }
  return p;
#else
  while (*p == ' ') {
    const std::uint64_t next = Load8(p + 1);
    const int digits = DigitRun(next);
    if (digits == 0 || digits == 8) break;
    out.push_back(static_cast<Item>(DigitsValue(next, digits)));
    p += digits + 1;
  }
  return p;
#endif
}

}  // namespace parse_detail

/// Appends the integers of the line starting at `p` to `out` and returns the
/// address of the newline that ends the line.
/// REQUIRES: a '\n' ends the line, and kParseSlack more bytes behind it may be
/// read: the newline stops every scan, so no bound is checked, and the text is
/// read eight and sixteen bytes at a time.
///
/// Each integer is optional whitespace (blank, tab, CR, VT, FF), an optional
/// sign and decimal digits; it ends at the first non-digit, so "12-5" gives 12
/// and -5. The first thing that is not such an integer, or a value outside the
/// 32-bit range, ends the line's set: what was read before it stands.
template <class Out>
const char* ParseItems(const char* p, Out& out) {
  using namespace parse_detail;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  for (;;) {
    while (IsBlank(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    const std::uint64_t word = Load8(p);
    const int run = DigitRun(word);
    if (run == 0) break;
    std::uint64_t value;
    if (run < 8) {
      value = DigitsValue(word, run);  // below 10^7: always in range
      p += run;
    } else {
      // Eight digits or more: the rare long number, one digit at a time.
      // 2^31 fits only as a negative value; stopping beyond it keeps the
      // accumulator in range whatever the run of digits.
      value = 0;
      do {
        value = value * 10 + static_cast<unsigned char>(*p++ - '0');
        if (value > kLimit) goto rest_ignored;
      } while (IsDigit(static_cast<unsigned char>(*p)));
    }
    if (negative) {
      out.push_back(static_cast<Item>(-static_cast<std::int64_t>(value)));
      continue;
    }
    if (value == kLimit) break;
    out.push_back(static_cast<Item>(value));
    // The common case without the general checks; anything else goes back
    // to them from the blank.
    p = NumbersOneBlankApart(p, out);
  }
rest_ignored:
  while (*p != '\n') ++p;
  return p;
}

/// ParseItems on a line given without its newline (which it must not contain).
void ParseLine(std::string_view line, std::vector<Item>& out);

}  // namespace itemsort
