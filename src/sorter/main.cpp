// itemsort: sort item sets, largest first; with -c keep only the maximal ones.
#include "run.h"

int main(int argc, char** argv) {
  return itemsort::RunTool(argc, argv, itemsort::IndexedContainmentFilter);
}
