// The production parser alone against the plain one: the same items, and the scan ends on
// the line's newline. Input: the text of one line (cut at its first newline, if any).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "read/parse.h"
#include "simple_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\n'));
  const std::vector<itemsort::Item> expected = itemsort::simple::ParseLine(line);

  // The line, its newline and the bytes the parser may read behind it, in a buffer of their
  // own so that reading further is caught. They are digits and blanks: a scan that went on
  // past the newline would show in the items.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\n');
  for (std::size_t k = 0; k < itemsort::kParseSlack; ++k) buffer.push_back(k % 2 ? ' ' : '7');
  std::vector<itemsort::Item> items{42};  // appended to, never cleared
  const char* end = itemsort::ParseItems(buffer.data(), items);
  itemsort::fuzz::Check(end == buffer.data() + line.size(), "scan did not stop at the newline");
  itemsort::fuzz::Check(items.front() == 42, "what was there before is changed");
  items.erase(items.begin());
  itemsort::fuzz::Check(items == expected, "ParseItems differs from the plain parser");

  std::vector<itemsort::Item> again;
  itemsort::ParseLine(line, again);
  itemsort::fuzz::Check(again == expected, "ParseLine differs from the plain parser");
  return 0;
}
