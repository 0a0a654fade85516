// Sorting an array on several threads: sampled splitters cut it into buckets, moved in place or
// through a second array.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/threads.h"

namespace itemsort {
namespace bucket_sort {

// Splitters that cut the order into `buckets` buckets of about equal size,
// taken from an even sample of the values.
template <class T, class Order>
std::vector<T> ChooseSplitters(const T* values, std::size_t n, const Order& order,
                               std::size_t buckets) {
  constexpr std::size_t kSamplesPerBucket = 32;
  std::vector<T> sample(buckets * kSamplesPerBucket);
  for (std::size_t k = 0; k < sample.size(); ++k) sample[k] = values[k * n / sample.size()];
  std::sort(sample.begin(), sample.end(), order);
  std::vector<T> splitters(buckets - 1);
  for (std::size_t b = 1; b < buckets; ++b) splitters[b - 1] = sample[b * kSamplesPerBucket];
  return splitters;
}

// Moves every value into its bucket in one pass, by cycles and in place (no
// second array): each value taken out takes the place of one that belongs
// elsewhere, until one that belongs here fills the hole. `start` holds each
// bucket's first place, and one more entry for the end.
template <class T>
void MoveIntoBuckets(T* values, std::uint8_t* home, const std::vector<std::size_t>& start) {
  const std::size_t buckets = start.size() - 1;
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (std::size_t b = 0; b < buckets; ++b) {
    while (next[b] < start[b + 1]) {
      T moving = values[next[b]];
      std::uint8_t to = home[next[b]];
      while (to != b) {
        const std::size_t at = next[to]++;
        std::swap(moving, values[at]);
        std::swap(to, home[at]);
      }
      home[next[b]] = to;
      values[next[b]++] = moving;
    }
  }
}

// Each slice copies its values into `to`, every bucket's behind those of the
// slices before it: the slices run on their own threads, as the counts give
// each its places. `counts` holds each slice's count per bucket, slice-major.
template <class T>
void ScatterIntoBuckets(const T* values, T* to, const std::uint8_t* home, std::size_t n,
                        std::size_t slices, const std::vector<std::size_t>& counts,
                        unsigned threads) {
  const std::size_t buckets = counts.size() / slices;
  std::vector<std::size_t> next(counts.size());
  std::size_t at = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    for (std::size_t s = 0; s < slices; ++s) {
      next[s * buckets + b] = at;
      at += counts[s * buckets + b];
    }
  }
  ForEachSlice(threads, n, slices, [&](std::size_t s, std::size_t begin, std::size_t end) {
    std::size_t* const mine = next.data() + s * buckets;
    for (std::size_t i = begin; i < end; ++i) to[mine[home[i]]++] = values[i];
  });
}

// A second array of `n` values, or none for none or where there is no
// memory for it.
template <class T>
std::unique_ptr<T[], void (*)(void*)> SpareArray(std::size_t n) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  return {n == 0 ? nullptr : static_cast<T*>(std::malloc(n * sizeof(T))), std::free};
}

// Splitters cut the order into buckets, a parallel count gives each bucket
// its place, the values are moved there, and the buckets sorted in parallel.
// With `spare`, the values go through a second array, on every thread; else
// they are moved in place, on one.
template <class T, class Order, class Sort>
void SortInBuckets(T* values, std::size_t n, const Order& order, unsigned threads,
                   std::size_t buckets, const Sort& sort, bool spare) {
  const std::vector<T> splitters = ChooseSplitters(values, n, order, buckets);
  // A value's bucket: how many splitters it does not precede. Values tied
  // with a splitter all land in one bucket, so ties never straddle two.
  auto bucket_of = [&](const T& x) {
    return static_cast<std::size_t>(std::upper_bound(splitters.begin(), splitters.end(), x, order) -
                                    splitters.begin());
  };
  // One byte per value remembers its bucket while the values are moved;
  // each slice counts its values per bucket in counts of its own.
  std::vector<std::uint8_t> home(n);
  const std::size_t slices = std::min<std::size_t>(n, 4 * std::size_t{threads});
  std::vector<std::size_t> counts(slices * buckets);
  ForEachSlice(threads, n, slices, [&](std::size_t s, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      home[i] = static_cast<std::uint8_t>(bucket_of(values[i]));
      ++counts[s * buckets + home[i]];
    }
  });
  std::vector<std::size_t> start(buckets + 1);
  for (std::size_t b = 0; b < buckets; ++b) {
    std::size_t size = 0;
    for (std::size_t s = 0; s < slices; ++s) size += counts[s * buckets + b];
    start[b + 1] = start[b] + size;
  }
  const auto to = SpareArray<T>(spare ? n : 0);
  if (!to) {
    MoveIntoBuckets(values, home.data(), start);
    ParallelTasks(threads, buckets,
                  [&](std::size_t b) { sort(values + start[b], start[b + 1] - start[b]); });
    return;
  }
  // The move in place follows cycles through the whole array, one value at a
  // time: on many threads it took as long as sorting all the buckets.
  ScatterIntoBuckets(values, to.get(), home.data(), n, slices, counts, threads);
  ParallelTasks(threads, buckets, [&](std::size_t b) {
    const std::size_t size = start[b + 1] - start[b];
    sort(to.get() + start[b], size);
    std::memcpy(values + start[b], to.get() + start[b], size * sizeof(T));
  });
}

}  // namespace bucket_sort

/// Sorts `values` by `order` on up to `threads` threads, in buckets of at
/// least `grain` values; on one thread, or below two grains, at once. Each
/// bucket, or the whole, is sorted by `sort(first, count)`, which must sort by
/// `order` (by default std::sort). With `spare`, the values may go into their
/// buckets through a second array as large (faster, where memory allows it);
/// else, or where it cannot be had, they are moved in place.
template <class T, class Order, class Sort>
void ParallelSort(T* values, std::size_t n, const Order& order, unsigned threads, std::size_t grain,
                  const Sort& sort, bool spare = false) {
  // At most 255 buckets, so that a byte names one.
  const std::size_t buckets = std::min<std::size_t>(SlicesFor(threads, n, grain), 255);
  if (buckets <= 1) {
    sort(values, n);
  } else {
    bucket_sort::SortInBuckets(values, n, order, threads, buckets, sort, spare);
  }
}

template <class T, class Order>
void ParallelSort(T* values, std::size_t n, const Order& order, unsigned threads,
                  std::size_t grain) {
  ParallelSort(values, n, order, threads, grain,
               [&](T* first, std::size_t count) { std::sort(first, first + count, order); });
}

}  // namespace itemsort
