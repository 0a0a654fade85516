// The thread count of a run: the process's CPU affinity, or ITEMSORT_THREADS.
#include "threads.h"

#include <sched.h>

#include <charconv>

namespace itemsort {

unsigned UsableCpus() noexcept {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw ? hw : 1;
}

std::optional<unsigned> ParseThreadCount(std::string_view text) noexcept {
  unsigned n = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, err] = std::from_chars(text.data(), end, n);
  if (text.empty() || err != std::errc{} || stop != end || n == 0) return std::nullopt;
  return n;
}

}  // namespace itemsort
