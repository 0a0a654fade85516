// How many threads a run may use, and the one parallel loop every stage uses.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>

namespace itemsort {

/// The CPUs this process may run on (its affinity mask, not the machine's
/// core count); at least 1.
unsigned UsableCpus() noexcept;

/// The most threads a run uses on `cpus` usable CPUs, whatever it is asked
/// for: four per CPU. The work is bound by the CPUs, so threads beyond them
/// only take turns; a few per CPU still let a small machine run the parallel
/// paths as a larger one would, while no count can flood the machine (each
/// thread costs a stack, and every stage cuts up to four slices per thread).
constexpr unsigned ThreadCapFor(unsigned cpus) noexcept { return 4 * std::max(cpus, 1u); }

/// ThreadCapFor(UsableCpus()). RunShared holds every caller to it.
unsigned ThreadCap() noexcept;

/// `asked` threads brought into [1, ThreadCap()].
inline unsigned CappedThreads(unsigned asked) noexcept {
  return std::clamp(asked, 1u, ThreadCap());
}

/// The count that ITEMSORT_THREADS=`text` asks for: a decimal number of at
/// least 1, or nothing when the text is anything else ("0", "-2", "four", "").
std::optional<unsigned> ParseThreadCount(std::string_view text) noexcept;

/// A call that runs on several threads at once: `call(context)`.
struct SharedJob {
  void (*call)(void*);
  void* context;
};

/// Runs `job` on the calling thread and on up to `extra` other threads at
/// once (never more than ThreadCap() - 1 of them), returning when every one of
/// them has returned. The other threads are started at the first need and
/// kept, waiting, until the process ends, so a run of many parallel steps
/// starts each thread once, and no more are ever started than one call asked
/// for. A call from one of those threads, or while another call is running,
/// runs `job` on the caller alone. REQUIRES: `job` does not throw.
void RunShared(unsigned extra, SharedJob job);

/// Runs `task(k)` for every k in [0, tasks) on at most `threads` threads (and
/// at most `tasks` of them, at most ThreadCap()), the calling one among them,
/// and returns when all are done. Tasks are handed out
/// one at a time, so uneven tasks balance out. One thread (or one task) runs
/// them in order on the caller, with no other thread involved. An exception
/// from any task is rethrown here once every started task has ended; tasks
/// not yet started are skipped.
template <class Task>
void ParallelTasks(unsigned threads, std::size_t tasks, Task&& task) {
  const std::size_t workers = std::min<std::size_t>(threads, tasks);
  if (workers <= 1) {
    for (std::size_t k = 0; k < tasks; ++k) task(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex error_lock;
  auto work = [&] {
    for (std::size_t k; !failed.load(std::memory_order_relaxed) &&
                        (k = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
      try {
        task(k);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(error_lock);
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
  };
  RunShared(static_cast<unsigned>(workers - 1),
            SharedJob{[](void* w) { (*static_cast<decltype(work)*>(w))(); }, &work});
  if (error) std::rethrow_exception(error);
}

/// The first unit of slice `k` when `n` units are cut into `slices` slices of
/// about equal size: slice k covers [SliceBegin(n, k, slices), SliceBegin(n, k + 1,
/// slices)). REQUIRES: slices >= 1, k <= slices, n * slices fits in 64 bits.
inline std::size_t SliceBegin(std::size_t n, std::size_t k, std::size_t slices) noexcept {
  assert(slices >= 1 && k <= slices && "slice index out of range");
  assert(n <= SIZE_MAX / slices && "n * slices overflows");
  return n * k / slices;
}

/// Cuts [0, n) into `slices` slices of about equal size and runs
/// `fn(k, begin, end)` for each slice k on at most `threads` threads, as
/// ParallelTasks does. The slices are the unit of parallel work: every stage
/// that splits an array for its threads goes through here.
template <class Fn>
void ForEachSlice(unsigned threads, std::size_t n, std::size_t slices, Fn&& fn) {
  ParallelTasks(threads, slices, [&](std::size_t k) {
    fn(k, SliceBegin(n, k, slices), SliceBegin(n, k + 1, slices));
  });
}

/// The least work worth a slice of its own in each stage. Below it an input
/// stays on one thread, so short runs pay no thread start-up; tests lower the
/// grains to send small inputs down the parallel paths.
struct Grains {
  std::size_t read_bytes = std::size_t{1} << 18;   ///< text parsed by one task
  std::size_t order_sets = std::size_t{1} << 14;   ///< sets sorted by one task
  std::size_t write_bytes = std::size_t{1} << 20;  ///< at most this text formatted by one task

  /// Every grain 1: any input with two lines or sets is split.
  static constexpr Grains Finest() noexcept { return {1, 1, 1}; }
};

/// The number of slices of at least `grain` units that `units` of work splits
/// into for `threads` threads: 1 for small inputs, so a short run starts no
/// thread, and up to four per thread for large ones, so uneven slices balance.
inline std::size_t SlicesFor(unsigned threads, std::size_t units, std::size_t grain) noexcept {
  if (threads <= 1 || grain == 0) return 1;
  const std::size_t most = units / grain;
  return std::clamp<std::size_t>(most, 1, std::size_t{4} * threads);
}

}  // namespace itemsort
