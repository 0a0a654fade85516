// itemsort-reference: the tool with the plain all-pairs filter, for comparisons.
#include "run.h"

int main(int argc, char** argv) {
  return itemsort::RunTool(argc, argv, itemsort::PlainContainmentFilter);
}
