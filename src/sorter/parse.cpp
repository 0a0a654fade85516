/*
 * Parses one line through a newline-ended copy.
 */
#include "parse.h"

#include <string>

namespace itemsort {

void ParseLine(std::string_view line, std::vector<Item>& out) {
  std::string text(line);
  // ParseItems returns only at a newline.
  text += '\n';
  ParseItems(text.c_str(), out);
}

}  // namespace itemsort
