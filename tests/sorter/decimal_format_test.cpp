// Items as text: the ready-made texts, of either width, and the ranges that take none give what
// std::to_string gives, each item followed by one blank.
#include "write/decimal_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace itemsort {
namespace {

struct Case {
  const char* name;
  Item low, high;     // the range the format is made for, every item of it formatted
  std::size_t count;  // how many items it is told to expect
};

TEST(DecimalFormatTest, SameAsToString) {
  const Case cases[] = {
      {"small range", 0, 1000, 5000},
      {"negative and positive", -500, 500, 5000},
      {"texts of seven characters at both ends", -99999, -99000, 5000},
      {"up to the last text of seven characters", 998000, 999999, 5000},
      {"one past it: texts of eight", 999000, 1000100, 5000},
      {"one below -99999", -100000, -99500, 5000},
      {"a wide range: no texts made", -70000, 70000, 500000},
      {"more texts than items: none made", 0, 5000, 100},
      {"the ends of the 32-bit range", INT_MIN, INT_MIN + 300, 1000},
      {"the top of the 32-bit range", INT_MAX - 300, INT_MAX, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecimalFormat format(c.low, c.high, c.count);
    std::vector<Item> items;
    std::string expected;
    for (std::int64_t x = c.low; x <= c.high; ++x) {
      items.push_back(static_cast<Item>(x));
      expected += std::to_string(x) + " ";
    }
    // Items outside the range come out right too.
    for (const Item x : {INT_MIN, -1000001, 0, 7777777, INT_MAX}) {
      items.push_back(x);
      expected += std::to_string(x) + " ";
    }
    std::string text(items.size() * kMaxItemChars + DecimalFormat::kSlack, '\0');
    const char* end = format.Format(items, text.data());
    EXPECT_EQ(std::string(text.c_str(), end), expected);
  }
}

}  // namespace
}  // namespace itemsort
