// Where the tests find real data: files bundled in the tree, and a larger shared folder.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace itemsort::testing {

/// The data bundled with the tests (tests/data); always there.
inline std::filesystem::path BundledDataDir() { return ITEMSORT_TEST_DATA_DIR; }

/// The shared data folder: $ITEMSORT_DATA_DIR when set and not empty, else ../shared/data
/// beside the checkout, as for the benchmark scripts (bench/sorter/common.sh). It may be
/// absent; tests that need it skip themselves then.
inline std::filesystem::path SharedDataDir() {
  const char* dir = std::getenv("ITEMSORT_DATA_DIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return ITEMSORT_DEFAULT_DATA_DIR;
}

}  // namespace itemsort::testing
