// The built binary on several threads (ITEMSORT_THREADS): byte for byte what one thread prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data_dirs.h"
#include "read_file.h"
#include "run_binary.h"

namespace itemsort {
namespace {

namespace fs = std::filesystem;
using testing::RunBinary;
using testing::RunOptions;

const std::string kBinary = ITEMSORT_BINARY;

testing::RunResult RunOn(const std::string& threads, const std::vector<std::string>& args,
                         const std::string& input) {
  RunOptions options;
  options.env = {{"ITEMSORT_THREADS", threads}};
  return RunBinary(kBinary, args, input, options);
}

// Each input with and without -c, on 2 and 7 threads, against one thread.
void ExpectSameOnAnyThreads(const std::string& input) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-c"}}) {
    SCOPED_TRACE(args.empty() ? "no filter" : "-c");
    const auto one = RunOn("1", args, input);
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* threads : {"2", "7"}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      const auto many = RunOn(threads, args, input);
      EXPECT_TRUE(many.out == one.out) << "output differs from one thread's";
      EXPECT_EQ(many.err, "");
      EXPECT_EQ(many.status, 0);
    }
  }
}

// Baskets over a catalogue of a few thousand items, with what real files hold besides:
// repeated items, duplicate lines, empty and blank lines, CRLF ends.
std::string MixedInput(int lines) {
  std::mt19937 rng(2026);
  std::uniform_int_distribution<> size(1, 12), item(0, 3000), kind(0, 19);
  std::vector<std::string> seen;
  std::string text;
  for (int l = 0; l < lines; ++l) {
    const int k = kind(rng);
    std::string line;
    if (k == 0) {
      line = "";  // an empty set
    } else if (k == 1) {
      line = " \t";
    } else if (k <= 4 && !seen.empty()) {
      line = seen[rng() % seen.size()];  // a line met before
    } else {
      for (int n = size(rng); n > 0; --n)
        line += std::to_string(item(rng) % (k == 5 ? 40 : 3001)) + " ";
      if (seen.size() < 5000) seen.push_back(line);
    }
    text += line + (k == 6 ? "\r\n" : "\n");
  }
  return text;
}

// 300,000 lines (8 MB) cut the reading, the ordering and the writing into many pieces, and
// 1,000 lines stay on one thread whatever the count; under a wrapper (valgrind) 40,000 lines
// (1 MB) still cut the reading and the ordering.
TEST(CliThreadsTest, GeneratedInputs) {
  const bool wrapped = testing::RunsWrapped();
  for (const int lines : wrapped ? std::vector<int>{40'000} : std::vector<int>{1'000, 300'000}) {
    SCOPED_TRACE(::testing::Message() << lines << " lines");
    ExpectSameOnAnyThreads(MixedInput(lines));
  }
}

// The *.dat files of a folder; none when the folder is absent.
std::vector<fs::path> DataFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".dat") files.push_back(entry.path());
  }
  return files;
}

TEST(CliThreadsTest, BundledData) {
  if (testing::RunsWrapped()) GTEST_SKIP() << "too slow under a wrapper";
  const auto files = DataFiles(testing::BundledDataDir() / "mined");
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    ExpectSameOnAnyThreads(testing::ReadFile(file));
  }
}

TEST(CliThreadsTest, SharedData) {
  if (testing::RunsWrapped()) GTEST_SKIP() << "too slow under a wrapper";
  const fs::path dir = testing::SharedDataDir();
  const auto files = DataFiles(dir);
  if (files.empty()) GTEST_SKIP() << "no *.dat files in " << dir << " (see ITEMSORT_DATA_DIR)";
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    ExpectSameOnAnyThreads(testing::ReadFile(file));
  }
}

}  // namespace
}  // namespace itemsort
