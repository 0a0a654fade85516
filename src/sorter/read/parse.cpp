// ParseLine: the parser on a line held without its newline.
#include "read/parse.h"

#include <string>

namespace itemsort {

void ParseLine(std::string_view line, std::vector<Item>& out) {
  std::string text(line);
  text.append(1 + kParseSlack, '\n');  // the newline and the bytes the parser may read behind it
  ParseItems(text.c_str(), out);
}

}  // namespace itemsort
