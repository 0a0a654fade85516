#include "run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "read_file.h"

namespace itemsort::testing {
namespace {

std::string TempPath(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/itemsort-" + tag + "-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return path;
}

int StatusOf(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

// The wrapper's words, the binary and its arguments; the strings must outlive the result.
std::vector<char*> Argv(const std::vector<std::string>& wrapper, const std::string& binary,
                        const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& w : wrapper) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// In the child: put `fd` at `target`, or close `target` when fd < 0.
void Place(int fd, int target) {
  if (fd < 0) {
    ::close(target);
  } else if (fd != target) {
    ::dup2(fd, target);
    ::close(fd);
  }
}

}  // namespace

std::vector<std::string> TestWrapper() {
  std::vector<std::string> words;
  const char* env = std::getenv("ITEMSORT_TEST_WRAPPER");
  std::istringstream in(env ? env : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

RunResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& stdin_text, const RunOptions& options) {
  const std::string in_path = TempPath("in"), out_path = TempPath("out"),
                    err_path = TempPath("err");
  std::ofstream(in_path, std::ios::binary) << stdin_text;
  const std::vector<std::string> wrapper = TestWrapper();
  std::vector<char*> argv = Argv(wrapper, binary, args);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = options.input == Input::kText        ? ::open(in_path.c_str(), O_RDONLY)
                   : options.input == Input::kDirectory ? ::open("/", O_RDONLY | O_DIRECTORY)
                                                        : -1;
    const int out = options.output == Output::kCapture   ? ::open(out_path.c_str(), O_WRONLY)
                    : options.output == Output::kDevFull ? ::open("/dev/full", O_WRONLY)
                                                         : -1;
    const int err = ::open(err_path.c_str(), O_WRONLY);
    Place(in, STDIN_FILENO);
    Place(out, STDOUT_FILENO);
    Place(err, STDERR_FILENO);
    if (options.ignore_sigpipe) ::signal(SIGPIPE, SIG_IGN);
    if (options.address_space_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  RunResult result{ReadFile(out_path), ReadFile(err_path), StatusOf(wstatus)};
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return result;
}

RunResult RunIntoShortPipe(const std::string& binary, const std::vector<std::string>& args,
                           const std::string& stdin_text, std::size_t keep, bool ignore_sigpipe) {
  const std::string in_path = TempPath("in"), err_path = TempPath("err");
  std::ofstream(in_path, std::ios::binary) << stdin_text;
  const std::vector<std::string> wrapper = TestWrapper();
  std::vector<char*> argv = Argv(wrapper, binary, args);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    Place(::open(in_path.c_str(), O_RDONLY), STDIN_FILENO);
    Place(pipe_fds[1], STDOUT_FILENO);
    Place(::open(err_path.c_str(), O_WRONLY), STDERR_FILENO);
    ::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string head(keep, '\0');
  std::size_t got = 0;
  while (got < keep) {
    const ssize_t n = ::read(pipe_fds[0], head.data() + got, keep - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(pipe_fds[0]);  // the reader goes away, as `head` does
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  RunResult result{head.substr(0, got), ReadFile(err_path), StatusOf(wstatus)};
  std::remove(in_path.c_str());
  std::remove(err_path.c_str());
  return result;
}

}  // namespace itemsort::testing
