// One line of text -> its items.
#include "read/parse.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace itemsort {
namespace {

struct ParseCase {
  std::string line;
  std::vector<Item> items;
};

TEST(ParseLineTest, Cases) {
  using namespace std::string_literals;
  const ParseCase cases[] = {
      {"", {}},
      {"5 3 9", {5, 3, 9}},
      {"  \t5\t 3  ", {5, 3}},
      {"1\r", {1}},
      {"1\v2\f3", {1, 2, 3}},
      {"+7 -7 -0 +0", {7, -7, 0, 0}},
      {"007 0010", {7, 10}},
      {"12-5+3", {12, -5, 3}},
      {"2147483647 -2147483648", {INT_MAX, INT_MIN}},
      {"1 2147483648 3", {1}},  // out of range ends the set
      {"1 -2147483649 3", {1}},
      {"1 99999999999999999999999 3", {1}},
      {"1 0000000000000000000000000042", {1, 42}},
      {"4 apples 5", {4}},  // a word ends the set
      {"x 1", {}},
      {"1 - 2", {1}},  // a sign needs a digit right behind it
      {"1 +", {1}},
      {"1 --2", {1}},
      {"3.5 4", {3}},  // "." is not a digit or a blank
      {"0x10", {0}},
      {"1 2\0 3"s, {1, 2}},  // NUL is neither blank nor digit
      {"1\xa0 2", {1}},      // nor is a byte above 127
      // Runs of numbers one blank apart are read sixteen bytes at a time: numbers that
      // end at, or run past, a window's end, and anything else in the middle of a run.
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"1 22 333 4444 1234567 7654321 55", {1, 22, 333, 4444, 1234567, 7654321, 55}},
      {"1 2 3 4 5 6 12345678 9", {1, 2, 3, 4, 5, 6, 12345678, 9}},
      {"1 2 3 4 5 6 7 8 9  10\t11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"1 2 3 4 5 6 -7 +8 9-1", {1, 2, 3, 4, 5, 6, -7, 8, 9, -1}},
      {"1 2 3 4 5 6 7 2147483648 9", {1, 2, 3, 4, 5, 6, 7}},
      {"1 2 3 4 5 6 7 8 x 9", {1, 2, 3, 4, 5, 6, 7, 8}},
      // Windows of digits and single blanks alone, read from the blanks' mask, with a
      // number of eight, nine or fifteen digits inside.
      {"1 12345678 2 3 4 5 6 7 8", {1, 12345678, 2, 3, 4, 5, 6, 7, 8}},
      {"1 123456789 2 3 4 5 6 7 8", {1, 123456789, 2, 3, 4, 5, 6, 7, 8}},
      {"1 000000000000007 2 3 4 5 6 7 8", {1, 7, 2, 3, 4, 5, 6, 7, 8}},
      {"1 900000000000007 2 3 4 5 6 7 8", {1}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    std::vector<Item> got;
    ParseLine(c.line, got);
    EXPECT_EQ(got, c.items);
  }
}

TEST(ParseLineTest, AppendsAfterWhatIsThere) {
  std::vector<Item> got{8};
  ParseLine("1 2", got);
  EXPECT_EQ(got, (std::vector<Item>{8, 1, 2}));
}

}  // namespace
}  // namespace itemsort
