// Parallel passes over an array that is rewritten where it lies, in doubling rounds.
#pragma once

#include <algorithm>
#include <cstddef>

#include "core/threads.h"

namespace itemsort {

/// Runs `pass(begin, end)` over [0, n) from the bottom up, for passes where
/// element i overwrites only its own storage or that of elements up to i / 2:
/// first [0, grain) on the caller, then rounds [lo, 2 lo), each cut into
/// slices that run in parallel. Every element a round overwrites lies below
/// the round and was handled before it.
template <class Pass>
void UpwardRounds(unsigned threads, std::size_t n, std::size_t grain, Pass&& pass) {
  std::size_t lo = std::min(n, std::max<std::size_t>(grain, 1));
  pass(std::size_t{0}, lo);
  while (lo < n) {
    const std::size_t hi = std::min(n, 2 * lo);
    ForEachSlice(
        threads, hi - lo, SlicesFor(threads, hi - lo, grain),
        [&](std::size_t, std::size_t begin, std::size_t end) { pass(lo + begin, lo + end); });
    lo = hi;
  }
}

/// The mirror image, from the top down, for passes where element i
/// overwrites only its own storage or that of elements from 2 i on: rounds
/// [(hi + 1) / 2, hi) while they are larger than `grain`, then the rest on the
/// caller. Every element a round overwrites lies above the round and was
/// handled before it. `pass` itself must run its range from the top down.
template <class Pass>
void DownwardRounds(unsigned threads, std::size_t n, std::size_t grain, Pass&& pass) {
  std::size_t hi = n;
  while (hi > std::max<std::size_t>(grain, 1)) {
    const std::size_t lo = (hi + 1) / 2;
    ForEachSlice(
        threads, hi - lo, SlicesFor(threads, hi - lo, grain),
        [&](std::size_t, std::size_t begin, std::size_t end) { pass(lo + begin, lo + end); });
    hi = lo;
  }
  pass(std::size_t{0}, hi);
}

}  // namespace itemsort
