// What a fuzz target does on a finding: print what differs and abort, so that libFuzzer
// saves the input and the replay build exits with a failure.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace itemsort::fuzz {

[[noreturn]] inline void Fail(const char* what, std::string_view expected = "",
                              std::string_view actual = "") {
  std::fprintf(stderr,
               "FINDING: %s\n--- expected (%zu bytes)\n%.*s\n--- actual (%zu bytes)\n%.*s\n", what,
               expected.size(), static_cast<int>(std::min<std::size_t>(expected.size(), 2000)),
               expected.data(), actual.size(),
               static_cast<int>(std::min<std::size_t>(actual.size(), 2000)), actual.data());
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

}  // namespace itemsort::fuzz
