// The thread count of a run and the parallel task loop.
#include "core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace itemsort {
namespace {

TEST(ThreadsTest, ParseThreadCount) {
  EXPECT_EQ(ParseThreadCount("1"), 1u);
  EXPECT_EQ(ParseThreadCount("15"), 15u);
  for (const char* bad : {"", "0", "-2", "four", "3x", " 3", "99999999999999999999"}) {
    EXPECT_EQ(ParseThreadCount(bad), std::nullopt) << bad;
  }
}

TEST(ThreadsTest, EveryTaskRunsOnce) {
  for (unsigned threads : {1u, 3u, 64u}) {
    std::vector<std::atomic<int>> runs(100);
    ParallelTasks(threads, runs.size(), [&](std::size_t k) { ++runs[k]; });
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  }
}

// The first failure comes out of the loop once every started task is done.
TEST(ThreadsTest, TaskFailureIsRethrown) {
  for (unsigned threads : {1u, 4u}) {
    std::atomic<int> finished{0};
    EXPECT_THROW(ParallelTasks(threads, 1000,
                               [&](std::size_t k) {
                                 if (k == 10) throw std::runtime_error("task 10");
                                 ++finished;
                               }),
                 std::runtime_error);
    EXPECT_LT(finished.load(), 1000);
  }
}

TEST(ThreadsTest, SmallWorkStaysInOneSlice) {
  EXPECT_EQ(SlicesFor(1, 1000000, 10), 1u);
  EXPECT_EQ(SlicesFor(8, 15, 10), 1u);
  EXPECT_EQ(SlicesFor(8, 35, 10), 3u);
  EXPECT_EQ(SlicesFor(8, 1000000, 10), 32u);
}

// The slices cover [0, n) once, in order, without gaps, also when there are
// more slices than units (some are empty) or n does not divide evenly.
TEST(ThreadsTest, SlicesCoverTheRangeOnce) {
  struct Case {
    std::size_t n, slices;
  };
  for (const Case c : {Case{10, 3}, Case{3, 7}, Case{0, 2}, Case{1000, 1}, Case{999, 64}}) {
    SCOPED_TRACE(::testing::Message() << c.n << " units, " << c.slices << " slices");
    std::vector<std::pair<std::size_t, std::size_t>> seen(c.slices);
    ForEachSlice(4, c.n, c.slices, [&](std::size_t k, std::size_t begin, std::size_t end) {
      seen[k] = {begin, end};
    });
    std::size_t next = 0;
    for (const auto& [begin, end] : seen) {
      EXPECT_EQ(begin, next);
      EXPECT_LE(begin, end);
      EXPECT_LE(end - begin, c.n / c.slices + 1);
      next = end;
    }
    EXPECT_EQ(next, c.n);
  }
}

// The "Threads:" line of /proc/self/status: the threads this process has now.
unsigned ThreadsNow() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return static_cast<unsigned>(std::stoul(line.substr(8)));
  }
  ADD_FAILURE() << "no Threads: line in /proc/self/status";
  return 0;
}

// However many threads are asked for, the kept threads and the caller stay
// within ThreadCap(); the kept ones never end, so the count after the call is
// the peak. Two more allow for a sanitizer's own thread.
TEST(ThreadsTest, NoMoreThreadsThanTheCap) {
  EXPECT_EQ(ThreadCapFor(0), ThreadCapFor(1));
  EXPECT_GE(ThreadCap(), UsableCpus());
  EXPECT_EQ(CappedThreads(UINT_MAX), ThreadCap());
  const std::size_t tasks = 10 * std::size_t{ThreadCap()};
  std::atomic<std::size_t> ran{0};
  ParallelTasks(UINT_MAX, tasks, [&](std::size_t) { ++ran; });
  EXPECT_EQ(ran.load(), tasks);
  EXPECT_LE(ThreadsNow(), ThreadCap() + 2);
}

}  // namespace
}  // namespace itemsort
