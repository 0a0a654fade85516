// Filing a chunk's open sets under their rarest items, and closing those a passing container holds.
#include "filter/chunk_lookups.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <limits>

#include "core/threads.h"

namespace itemsort {
namespace {

constexpr std::size_t kGrain = std::size_t{1} << 14;  // sets per parallel slice at least
// A group up to this many sets per item of the container left to match is
// scanned; a larger one searched.
constexpr std::size_t kScanPerItem = 4;

std::uint64_t Seed() {
  // Keys the hash of wide items per run, so that no input can choose them to collide.
  return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
         0x9E3779B97F4A7C15ull;
}

}  // namespace

ChunkLookups::ChunkLookups(const ItemTable& chunk, KeepFlags open, unsigned threads,
                           std::size_t grain)
    : chunk_(chunk), open_(std::move(open)), items_(std::span<const Item>(chunk.items), Seed()) {
  assert(open_.size() == chunk.size() && "one flag per set");
  assert(chunk.size() < std::numeric_limits<std::uint32_t>::max() && "positions are 32-bit");
  NumberSets(threads, SlicesFor(threads, chunk.size(), grain ? grain : kGrain));
  FileSets(threads, SlicesFor(threads, chunk.size(), grain ? grain : kGrain));
}

void ChunkLookups::NumberSets(unsigned threads, std::size_t slices) {
  const std::size_t n = chunk_.size();
  start_.assign(n + 1, 0);
  ForEachSlice(threads, n, slices, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      if (!open_[p]) continue;
      const ItemSpan set = chunk_[p];
      std::uint64_t distinct = 0;
      for (std::size_t i = 0; i < set.size(); ++i) distinct += i == 0 || set[i] != set[i - 1];
      start_[p + 1] = distinct;
    }
  });
  for (std::size_t p = 0; p < n; ++p) start_[p + 1] += start_[p];
  numbers_.resize(start_[n]);
  ForEachSlice(threads, n, slices, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      if (!open_[p]) continue;
      const ItemSpan set = chunk_[p];
      ItemNumbers::Number* out = numbers_.data() + start_[p];
      for (std::size_t i = 0; i < set.size(); ++i) {
        if (i == 0 || set[i] != set[i - 1]) *out++ = items_(set[i]);
      }
      std::sort(numbers_.data() + start_[p], out);
    }
  });
}

// The open sets by rarest item, each slice of the chunk counted and placed
// on its own, and then each group ordered by second-rarest item (sets of one
// item last). A slice's counts take a place per item, so there are at most
// as many slices as the chunk has sets per item.
void ChunkLookups::FileSets(unsigned threads, std::size_t slices) {
  const std::size_t n = chunk_.size(), items = items_.size();
  slices = std::max<std::size_t>(1, std::min(slices, n / (4 * items + 1)));
  std::vector<std::uint32_t> next(slices * items, 0);  // slice-major
  ForEachSlice(threads, n, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      if (open_[p] && start_[p] != start_[p + 1]) ++next[k * items + numbers_[start_[p]]];
    }
  });
  group_start_.assign(items + 1, 0);
  for (std::size_t r = 0; r < items; ++r) {
    std::uint32_t at = group_start_[r];
    for (std::size_t k = 0; k < slices; ++k) {
      const std::uint32_t count = next[k * items + r];
      next[k * items + r] = at;
      at += count;
    }
    group_start_[r + 1] = at;
  }
  filed_.resize(group_start_[items]);
  ForEachSlice(threads, n, slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
    for (std::size_t p = begin; p < end; ++p) {
      if (!open_[p] || start_[p] == start_[p + 1]) continue;
      const std::uint64_t s = start_[p], e = start_[p + 1];
      filed_[next[k * items + numbers_[s]]++] =
          Filed{static_cast<std::uint32_t>(p), s + 1 < e ? numbers_[s + 1] : ItemNumbers::kNone,
                s + 2 < e ? numbers_[s + 2] : ItemNumbers::kNone};
    }
  });
  next = std::vector<std::uint32_t>();
  ForEachSlice(threads, items, std::max<std::size_t>(slices, threads),
               [&](std::size_t, std::size_t begin, std::size_t end) {
                 for (std::size_t r = begin; r < end; ++r) {
                   std::sort(filed_.begin() + group_start_[r], filed_.begin() + group_start_[r + 1],
                             [](const Filed& a, const Filed& b) { return a.second < b.second; });
                 }
               });
  for (std::size_t p = 0; p < n; ++p) {
    if (open_[p] && start_[p] == start_[p + 1]) empty_.push_back(static_cast<std::uint32_t>(p));
  }
}

bool ChunkLookups::IsOpen(std::uint32_t position) noexcept {
  // Probes on other threads only ever clear flags, and a stale 1 costs a test.
  return std::atomic_ref<std::uint8_t>(open_[position]).load(std::memory_order_relaxed) != 0;
}

void ChunkLookups::Close(std::uint32_t position) noexcept {
  std::atomic_ref<std::uint8_t>(open_[position]).store(0, std::memory_order_relaxed);
}

ChunkLookups::Probe::Probe(ChunkLookups& lookups)
    : lookups_(lookups), marks_(lookups.items_.size() / 64 + 1, 0) {}

// The items of the set filed at `f` past its two rarest, all marked.
bool ChunkLookups::Probe::HoldsRest(const Filed& f) const noexcept {
  if (f.third == ItemNumbers::kNone) return true;
  if (!Marked(f.third)) return false;
  const std::uint64_t end = lookups_.start_[f.position + 1];
  for (std::uint64_t i = lookups_.start_[f.position] + 3; i < end; ++i) {
    if (!Marked(lookups_.numbers_[i])) return false;
  }
  return true;
}

void ChunkLookups::Probe::Pass(ItemSpan container) {
  for (const std::uint32_t p : lookups_.empty_) lookups_.Close(p);
  held_.clear();
  groups_.clear();
  ItemNumbers::Number top = 0;
  for (std::size_t i = 0; i < container.size(); ++i) {
    if (i > 0 && container[i] == container[i - 1]) continue;
    const ItemNumbers::Number n = lookups_.items_(container[i]);
    if (n == ItemNumbers::kNone) continue;
    held_.push_back(n);
    top = std::max(top, n);
  }
  // The groups' places all asked for before any is read, so that their
  // misses overlap.
  const Filed* const filed = lookups_.filed_.data();
  for (const ItemNumbers::Number n : held_) {
    const std::uint32_t begin = lookups_.group_start_[n], end = lookups_.group_start_[n + 1];
    if (begin == end) continue;
    __builtin_prefetch(filed + begin);
    __builtin_prefetch(filed + end - 1);
    groups_.push_back({n, begin, end});
  }
  if (groups_.empty()) return;
  for (const ItemNumbers::Number n : held_) Mark(n);
  // A set filed under an item of the container whose second item it holds.
  const auto test = [&](const Filed& f) {
    if (HoldsRest(f) && lookups_.IsOpen(f.position) &&
        lookups_.chunk_[f.position].size() <= container.size()) {
      lookups_.Close(f.position);
    }
  };
  bool sorted = false;
  for (const Group& group : groups_) {
    const Filed* f = filed + group.begin;
    const Filed* end = filed + group.end;
    // Sets of one distinct item stand last in their group; the others by
    // second item, so those past the container's last item cannot be held.
    for (; end != f && end[-1].second == ItemNumbers::kNone; --end) test(end[-1]);
    if (static_cast<std::size_t>(end - f) <= kScanPerItem * held_.size()) {
      for (; f != end && f->second <= top; ++f) {
        if (Marked(f->second)) test(*f);
      }
      continue;
    }
    // A group much larger than the container is searched: the sets of each
    // of the container's items lie together.
    if (!sorted) {
      std::sort(held_.begin(), held_.end());
      sorted = true;
    }
    for (auto k = std::upper_bound(held_.begin(), held_.end(), group.item);
         k != held_.end() && f != end; ++k) {
      f = std::lower_bound(f, end, *k,
                           [](const Filed& a, ItemNumbers::Number m) { return a.second < m; });
      for (; f != end && f->second == *k; ++f) test(*f);
    }
  }
  for (const ItemNumbers::Number n : held_) Mark(n);  // the marks toggle back to zero
}

}  // namespace itemsort
