// The thread count of a run and the parallel task loop.
#include "core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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

TEST(ThreadsTest, SmallWorkStaysInOnePiece) {
  EXPECT_EQ(PiecesFor(1, 1000000, 10), 1u);
  EXPECT_EQ(PiecesFor(8, 15, 10), 1u);
  EXPECT_EQ(PiecesFor(8, 35, 10), 3u);
  EXPECT_EQ(PiecesFor(8, 1000000, 10), 32u);
}

}  // namespace
}  // namespace itemsort
