// The built binary on several threads (ITEMSORT_THREADS): byte for byte what one thread prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/threads.h"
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

// 300,000 lines (8 MB) cut the reading, the ordering and the writing into many slices, and
// 1,000 lines stay on one thread whatever the count; under a wrapper (valgrind) 40,000 lines
// (1 MB) still cut the reading and the ordering.
TEST(CliThreadsTest, GeneratedInputs) {
  const bool wrapped = testing::RunsWrapped();
  for (const int lines : wrapped ? std::vector<int>{40'000} : std::vector<int>{1'000, 300'000}) {
    SCOPED_TRACE(::testing::Message() << lines << " lines");
    ExpectSameOnAnyThreads(MixedInput(lines));
  }
}

// The threads the binary had while its first output waited in the pipe, its status
// and its output's size.
struct ThreadCount {
  unsigned threads = 0;
  int status = -1;
  std::size_t out_bytes = 0;
};

// The "Threads:" line of /proc/<pid>/status.
unsigned ThreadsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return static_cast<unsigned>(std::stoul(line.substr(8)));
  }
  return 0;
}

// Runs the binary on one CPU (the first the test may use), so that its cap is
// ThreadCapFor(1) on any machine, with ITEMSORT_THREADS=`threads`. Every thread
// a run starts is started before its first output, and kept to the end: the
// count is read while the binary waits for the test to take more output than
// a pipe holds, and that count is the run's peak.
ThreadCount CountThreads(const std::string& threads, const std::vector<std::string>& args,
                         const std::string& input) {
  std::FILE* in = std::tmpfile();
  if (!in || std::fwrite(input.data(), 1, input.size(), in) != input.size() ||
      std::fflush(in) != 0 || ::lseek(fileno(in), 0, SEEK_SET) != 0) {
    ADD_FAILURE() << "cannot write the input file";
    return {};
  }
  int out[2];
  if (::pipe(out) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  cpu_set_t mine, one;
  CPU_ZERO(&one);
  if (sched_getaffinity(0, sizeof mine, &mine) == 0) {
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &mine)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
  }
  std::vector<char*> argv{const_cast<char*>(kBinary.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (CPU_COUNT(&one) == 1) sched_setaffinity(0, sizeof one, &one);
    ::dup2(fileno(in), STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("ITEMSORT_THREADS", threads.c_str(), 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::fclose(in);
  ThreadCount result;
  pollfd ready{out[0], POLLIN, 0};
  if (pid > 0 && ::poll(&ready, 1, 60'000) == 1) result.threads = ThreadsOf(pid);
  char buffer[65536];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    result.out_bytes += static_cast<std::size_t>(got);
  }
  ::close(out[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  return result;
}

// A count far above the cap is used as the cap, and a small input starts no
// thread however many are allowed. 150,000 lines (4 MB) give the reading 16
// slices and the ordering 9, more than the cap of one CPU; 10,000 lines (270 KB)
// give every stage one slice, and still more output than a pipe holds. Two more
// threads allow for a sanitizer's own.
TEST(CliThreadsTest, ThreadCountStaysWithinTheCap) {
  if (testing::RunsWrapped()) GTEST_SKIP() << "the wrapper runs threads of its own";
  const std::string large = MixedInput(150'000), small = MixedInput(10'000);
  struct Case {
    const char* threads;
    std::vector<std::string> args;
    const std::string& input;
    unsigned most;
  };
  const Case cases[] = {
      {"4294967295", {}, large, ThreadCapFor(1)},
      {"4294967295", {"-c"}, large, ThreadCapFor(1)},
      {"2", {"-c"}, large, 2},
      {"4294967295", {"-c"}, small, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "ITEMSORT_THREADS=" << c.threads << (c.args.empty() ? "" : " -c") << ", "
                 << c.input.size() << " bytes");
    const ThreadCount run = CountThreads(c.threads, c.args, c.input);
    EXPECT_EQ(run.status, 0);
    EXPECT_GT(run.out_bytes, std::size_t{65536});
    EXPECT_GE(run.threads, 1u);
    EXPECT_LE(run.threads, c.most + 2);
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
