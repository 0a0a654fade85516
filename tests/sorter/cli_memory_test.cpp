// The binary in bounded memory: its settings, a failing temporary directory, a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "run_binary.h"

namespace itemsort {
namespace {

namespace fs = std::filesystem;
using testing::RunBinary;
using testing::RunOptions;

const std::string kBinary = ITEMSORT_BINARY;

// About 6 MB of text: more than a run of the smallest budget (16 MB) holds.
const std::string& LargeInput() {
  static const std::string text = [] {
    std::mt19937 rng(1);
    std::string t;
    while (t.size() < (std::size_t{6} << 20)) {
      for (int k = static_cast<int>(rng() % 9); k > 0; --k) t += std::to_string(rng() % 5000) + " ";
      t += '\n';
    }
    return t;
  }();
  return text;
}

// A fresh empty directory, removed with what is left in it at the end.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string name = (fs::temp_directory_path() / "itemsort-test.XXXXXX").string();
    path = mkdtemp(name.data());
  }
  ~ScratchDir() { fs::remove_all(path); }
  bool Empty() const { return fs::is_empty(path); }
};

TEST(CliMemoryTest, InvalidSettingsEndTheRunFirst) {
  const std::pair<const char*, const char*> cases[] = {
      {"ITEMSORT_MEMORY", ""},   {"ITEMSORT_MEMORY", "lots"}, {"ITEMSORT_MEMORY", "1.5G"},
      {"ITEMSORT_MEMORY", "-1"}, {"ITEMSORT_PROGRESS", "2"},  {"ITEMSORT_PROGRESS", "yes"},
  };
  for (const auto& [name, value] : cases) {
    RunOptions options;
    options.env = {{name, value}};
    options.input = testing::Input::kClosed;  // nothing may be read
    const auto r = RunBinary(kBinary, {}, "", options);
    EXPECT_EQ(r.status, 2) << name << "=" << value;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("itemsort: invalid ") + name + " value '" + value + "'\n");
  }
}

// A budget far below the input spills, and prints what the default prints;
// a small budget is raised to the floor rather than refused.
TEST(CliMemoryTest, SpilledRunPrintsTheSameBytes) {
  if (testing::RunsWrapped()) GTEST_SKIP() << "too slow under a wrapper";
  ScratchDir dir;
  for (const char* args : {"", "-c"}) {
    const std::vector<std::string> argv =
        *args ? std::vector<std::string>{args} : std::vector<std::string>{};
    // The progress line stays off in memory, and is ended when a spilled run ends.
    RunOptions in_memory;
    in_memory.env = {{"ITEMSORT_PROGRESS", "1"}};
    const auto whole = RunBinary(kBinary, argv, LargeInput(), in_memory);
    EXPECT_EQ(whole.err, "");
    RunOptions options;
    options.env = {{"ITEMSORT_MEMORY", "1"},
                   {"TMPDIR", dir.path.string()},
                   {"ITEMSORT_THREADS", "2"},
                   {"ITEMSORT_PROGRESS", "1"}};
    const auto spilled = RunBinary(kBinary, argv, LargeInput(), options);
    EXPECT_EQ(spilled.status, 0) << spilled.err;
    EXPECT_EQ(spilled.err.rfind("\ritemsort: reading, ", 0), 0u) << spilled.err;
    EXPECT_EQ(spilled.err.back(), '\n');
    EXPECT_EQ(std::count(spilled.err.begin(), spilled.err.end(), '\n'), 1);
    EXPECT_TRUE(spilled.out == whole.out) << "differs from the in-memory run " << args;
    EXPECT_TRUE(dir.Empty());
  }
}

TEST(CliMemoryTest, DirectoryThatTakesNoFile) {
  if (testing::RunsWrapped()) GTEST_SKIP() << "a wrapper needs TMPDIR for itself";
  RunOptions options;
  options.env = {{"ITEMSORT_MEMORY", "1"}, {"TMPDIR", "/nonexistent/dir"}};
  const auto r = RunBinary(kBinary, {}, LargeInput(), options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "itemsort: write error: /nonexistent/dir: No such file or directory\n");
}

// A tmpfs of 256 KB, mounted in a private mount namespace, fills up.
TEST(CliMemoryTest, FullDirectory) {
  if (testing::RunsWrapped()) GTEST_SKIP() << "too slow under a wrapper";
  ScratchDir dir;
  const std::string mount = "unshare -rm sh -c 'mount -t tmpfs -o size=256k tmpfs " +
                            dir.path.string() + " && exec \"$0\" \"$@\"' ";
  if (std::system(("unshare -rm sh -c 'mount -t tmpfs tmpfs " + dir.path.string() + "' 2>/dev/null")
                      .c_str()) != 0) {
    GTEST_SKIP() << "no private tmpfs can be mounted here";
  }
  const fs::path input = dir.path / "input.txt";
  {
    std::FILE* f = std::fopen(input.c_str(), "w");
    std::fwrite(LargeInput().data(), 1, LargeInput().size(), f);
    std::fclose(f);
  }
  const fs::path out = dir.path / "out.txt", err = dir.path / "err.txt";
  const std::string command = "TMPDIR=" + dir.path.string() + " ITEMSORT_MEMORY=1 " + mount +
                              kBinary + " <" + input.string() + " >" + out.string() + " 2>" +
                              err.string();
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(fs::file_size(out), 0u);
  std::FILE* f = std::fopen(err.c_str(), "r");
  char line[200] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, f));
  std::fclose(f);
  EXPECT_EQ(std::string(line),
            "itemsort: write error: " + dir.path.string() + ": No space left on device\n");
}

// The process is ended by the signal, as it would have been, and leaves no
// temporary file: its files lose their names the moment they are made.
TEST(CliMemoryTest, SignalLeavesNoFile) {
  if (testing::RunsWrapped()) GTEST_SKIP() << "too slow under a wrapper";
  ScratchDir dir;
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[0]);
    close(in[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    setenv("ITEMSORT_MEMORY", "1", 1);
    setenv("TMPDIR", dir.path.c_str(), 1);
    execl(kBinary.c_str(), kBinary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  // Enough for a run or two; then the input stalls, the run waits for more.
  const std::string& text = LargeInput();
  ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  bool spilled = false;
  for (int tries = 0; tries < 200 && !spilled; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
      std::error_code ec;
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      spilled = spilled || target.rfind(dir.path.string(), 0) == 0;
    }
  }
  EXPECT_TRUE(spilled) << "no temporary file was open";
  EXPECT_TRUE(dir.Empty()) << "a temporary file has a name";
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  close(in[1]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(dir.Empty());
}

}  // namespace
}  // namespace itemsort
