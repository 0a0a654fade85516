// Integer extraction without streams or locales: this loop sees every input byte.
#include "parse.h"

#include <cstdint>

namespace itemsort {
namespace {

constexpr bool IsBlank(unsigned char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

constexpr bool IsDigit(unsigned char c) noexcept { return c - '0' < 10u; }

}  // namespace

void ParseLine(std::string_view line, std::vector<Item>& out) {
  const char* p = line.data();
  const char* const end = p + line.size();
  for (;;) {
    while (p != end && IsBlank(static_cast<unsigned char>(*p))) ++p;
    if (p == end) return;
    bool negative = false;
    if (*p == '-' || *p == '+') {
      negative = *p == '-';
      ++p;
    }
    if (p == end || !IsDigit(static_cast<unsigned char>(*p))) return;
    // 2^31 fits only as a negative value; anything beyond it fails, so the
    // accumulator never needs more than 64 bits whatever the run of digits.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
    std::uint64_t value = 0;
    do {
      value = value * 10 + static_cast<unsigned char>(*p++ - '0');
      if (value > kLimit) return;
    } while (p != end && IsDigit(static_cast<unsigned char>(*p)));
    if (negative) {
      out.push_back(static_cast<Item>(-static_cast<std::int64_t>(value)));
    } else {
      if (value == kLimit) return;
      out.push_back(static_cast<Item>(value));
    }
  }
}

}  // namespace itemsort
