// The thread count of a run, and the threads that every parallel step shares.
#include "core/threads.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <thread>
#include <vector>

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

unsigned ThreadCap() noexcept { return ThreadCapFor(UsableCpus()); }

std::optional<unsigned> ParseThreadCount(std::string_view text) noexcept {
  unsigned n = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, err] = std::from_chars(text.data(), end, n);
  if (text.empty() || err != std::errc{} || stop != end || n == 0) return std::nullopt;
  return n;
}

namespace {

// Threads kept waiting between parallel steps: starting a thread costs tens of
// microseconds, and a run takes a hundred steps or more.
class SharedThreads {
 public:
  ~SharedThreads() {
    {
      const std::lock_guard<std::mutex> hold(state_);
      stop_ = true;
    }
    wake_.notify_all();
  }  // the threads join here

  void Run(unsigned extra, SharedJob job) {
    extra = std::min(extra, most_extra_);
    // A step within a step, or beside another caller's, runs here alone.
    if (in_step) {
      job.call(job.context);
      return;
    }
    std::unique_lock<std::mutex> one_run(run_, std::try_to_lock);
    if (!one_run.owns_lock()) {
      job.call(job.context);
      return;
    }
    in_step = true;
    struct Leave {
      ~Leave() { in_step = false; }
    } leave;
    try {
      while (threads_.size() < extra) {
        const auto index = static_cast<unsigned>(threads_.size());
        threads_.emplace_back([this, index] { Serve(index); });
      }
    } catch (...) {
      // No more threads to be had: those there are will do.
    }
    {
      const std::lock_guard<std::mutex> hold(state_);
      job_ = job;
      wanted_ = std::min<unsigned>(extra, static_cast<unsigned>(threads_.size()));
      running_ = wanted_;
      ++round_;
    }
    wake_.notify_all();
    job.call(job.context);
    std::unique_lock<std::mutex> hold(state_);
    finished_.wait(hold, [this] { return running_ == 0; });
  }

 private:
  void Serve(unsigned index) {
    in_step = true;
    std::uint64_t seen = 0;
    for (;;) {
      SharedJob job{};
      {
        std::unique_lock<std::mutex> hold(state_);
        wake_.wait(hold, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
        if (index >= wanted_) continue;
        job = job_;
      }
      job.call(job.context);
      const std::lock_guard<std::mutex> hold(state_);
      if (--running_ == 0) finished_.notify_one();
    }
  }

  static thread_local bool in_step;              // on a shared thread, or a caller in a step
  const unsigned most_extra_ = ThreadCap() - 1;  // taken once: the pool never shrinks
  std::mutex run_;                               // one parallel step at a time
  std::mutex state_;                             // guards what follows
  std::condition_variable wake_, finished_;
  SharedJob job_{};
  unsigned wanted_ = 0, running_ = 0;
  std::uint64_t round_ = 0;
  bool stop_ = false;
  std::vector<std::jthread> threads_;  // last, so they join before the rest goes
};

thread_local bool SharedThreads::in_step = false;

}  // namespace

void RunShared(unsigned extra, SharedJob job) {
  static SharedThreads threads;
  threads.Run(extra, job);
}

}  // namespace itemsort
