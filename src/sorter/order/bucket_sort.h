// Sorting an array on several threads: sampled splitters cut it into buckets, moved in place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// Splitters cut the order into buckets, a parallel count gives each bucket
// its place, the values are moved there, and the buckets sorted in parallel.
template <class T, class Order, class Sort>
void SortInBuckets(T* values, std::size_t n, const Order& order, unsigned threads,
                   std::size_t buckets, const Sort& sort) {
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
  MoveIntoBuckets(values, home.data(), start);
  ParallelTasks(threads, buckets,
                [&](std::size_t b) { sort(values + start[b], start[b + 1] - start[b]); });
}

}  // namespace bucket_sort

/// Sorts `values` by `order` on up to `threads` threads, in buckets of at
/// least `grain` values; on one thread, or below two grains, at once. Each
/// bucket, or the whole, is sorted by `sort(first, count)`, which must sort by
/// `order` (by default std::sort).
template <class T, class Order, class Sort>
void ParallelSort(T* values, std::size_t n, const Order& order, unsigned threads, std::size_t grain,
                  const Sort& sort) {
  // At most 255 buckets, so that a byte names one.
  const std::size_t buckets = std::min<std::size_t>(SlicesFor(threads, n, grain), 255);
  if (buckets <= 1) {
    sort(values, n);
  } else {
    bucket_sort::SortInBuckets(values, n, order, threads, buckets, sort);
  }
}

template <class T, class Order>
void ParallelSort(T* values, std::size_t n, const Order& order, unsigned threads,
                  std::size_t grain) {
  ParallelSort(values, n, order, threads, grain,
               [&](T* first, std::size_t count) { std::sort(first, first + count, order); });
}

}  // namespace itemsort
