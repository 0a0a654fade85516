// Runs a built binary in a child process with files, pipes or nothing as its standard streams.
#include "run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "read_file.h"

namespace itemsort::testing {
namespace {

// Each call makes a new empty file: mkstemp fills in the six X's inside `path` itself and creates
// the file. The child can therefore open it without O_CREAT, and the caller must remove it.
std::string TempPath(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/itemsort-" + tag + "-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return path;
}

// An exit with 3 gives 3 and a death by SIGKILL (9) gives 128 + 9 = 137, so a binary that itself
// exits with 137 looks the same.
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
  // execvp finds the end of the arguments by this null pointer.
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

// The old flags are read first so that only O_NONBLOCK changes. The two ends of a pipe keep
// separate flags, so setting the test's end leaves the child's as it was.
void SetNonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Ends stay -1 when no pipe is wanted, which CloseFd and Exchange take as "nothing here". There is
// no destructor: whoever uses an end closes it.
struct Pipe {
  int read = -1, write = -1;
  explicit Pipe(bool wanted) {
    int fds[2];
    if (wanted && ::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    if (wanted) read = fds[0], write = fds[1];
  }
};

// Resetting to -1 makes a second call harmless and marks the direction as done for the loop in
// Exchange.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The test's side of the pipes: writes `text` into `to_child` and reads `from_child`
// until each is done, `chunk` bytes a call, pausing after each call. Both ends are
// non-blocking here, so neither direction waits on the other.
std::string Exchange(int to_child, int from_child, std::string_view text,
                     const RunOptions& options) {
  std::string out;
  // With a chunk of 0, read would return 0 and be taken for the end of the output.
  const std::size_t chunk = std::max<std::size_t>(options.pipe_chunk, 1);
  // With nothing to send, the child gets its end of input at once.
  if (to_child >= 0 && text.empty()) CloseFd(to_child);
  if (to_child >= 0) SetNonblocking(to_child);
  if (from_child >= 0) SetNonblocking(from_child);
  const auto pause = [&] {
    if (options.pipe_pause_us > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(options.pipe_pause_us));
  };
  while (to_child >= 0 || from_child >= 0) {
    // poll skips negative descriptors and sets their revents to 0, so a finished direction can
    // stay in the array.
    pollfd fds[2] = {{to_child, POLLOUT, 0}, {from_child, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    // Any event counts, not just POLLOUT: when the reader is gone poll reports POLLERR, and the
    // write must run to fail and close this end.
    if (fds[0].revents != 0) {
      const ssize_t put = ::write(to_child, text.data(), std::min(chunk, text.size()));
      if (put > 0) text.remove_prefix(static_cast<std::size_t>(put));
      // Done, or the child has stopped reading (EPIPE): either way no more input.
      if (text.empty() || (put < 0 && errno != EAGAIN && errno != EINTR)) CloseFd(to_child);
      pause();
    }
    if (fds[1].revents != 0) {
      // Never asks for more than the limit leaves: with chunks of 65536 and a limit of 100000,
      // full reads take 65536 and then 34464 bytes.
      const std::size_t want = std::min(chunk, options.output_limit - out.size());
      const std::size_t had = out.size();
      out.resize(had + want);
      const ssize_t got = ::read(from_child, out.data() + had, want);
      // Trims the buffer to what arrived; a failed read (-1) counts as 0 and leaves `out` as it
      // was.
      out.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR) ||
          out.size() == options.output_limit)
        CloseFd(from_child);  // the end, or the reader goes away as `head` does
      pause();
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> TestWrapper() {
  std::vector<std::string> words;
  const char* env = std::getenv("ITEMSORT_TEST_WRAPPER");
  std::istringstream in(env ? env : "");
  // Splits at whitespace only; quotes have no special meaning, so a word cannot contain a blank.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool RunsWrapped() { return !TestWrapper().empty(); }

RunResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& stdin_text, const RunOptions& options) {
  const std::string in_path = TempPath("in"), out_path = TempPath("out"),
                    err_path = TempPath("err");
  // The temporary stream is destroyed at the end of this statement, so the text is in the file
  // before the child opens it.
  if (options.input == Input::kText) std::ofstream(in_path, std::ios::binary) << stdin_text;
  const std::vector<std::string> wrapper = TestWrapper();
  std::vector<char*> argv = Argv(wrapper, binary, args);
  Pipe in_pipe(options.input == Input::kPipe), out_pipe(options.output == Output::kPipe);
  // A child that stops reading must not kill the test with SIGPIPE.
  struct sigaction ignore = {}, saved = {};
  // Set before the fork, so the child inherits it; an ignored signal stays ignored across exec,
  // which is why the child sets its own choice below.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &saved);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = options.input == Input::kText        ? ::open(in_path.c_str(), O_RDONLY)
                   : options.input == Input::kPipe      ? in_pipe.read
                   : options.input == Input::kDirectory ? ::open("/", O_RDONLY | O_DIRECTORY)
                                                        : -1;
    const int out = options.output == Output::kCapture   ? ::open(out_path.c_str(), O_WRONLY)
                    : options.output == Output::kPipe    ? out_pipe.write
                    : options.output == Output::kDevFull ? ::open("/dev/full", O_WRONLY)
                                                         : -1;
    const int err = ::open(err_path.c_str(), O_WRONLY);
    // If the child kept this write end, its standard input would never reach its end, even after
    // the test closes its own copy.
    CloseFd(in_pipe.write);
    CloseFd(out_pipe.read);
    Place(in, STDIN_FILENO);
    Place(out, STDOUT_FILENO);
    Place(err, STDERR_FILENO);
    if (options.nonblocking && options.input == Input::kPipe) SetNonblocking(STDIN_FILENO);
    if (options.nonblocking && options.output == Output::kPipe) SetNonblocking(STDOUT_FILENO);
    ::signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    // Limits survive exec, so a wrapper, if there is one, runs under this one too.
    if (options.address_space_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // The test drops its copies of the child's ends. Holding the output's write end would keep
  // Exchange from ever seeing the end of the output.
  CloseFd(in_pipe.read);
  CloseFd(out_pipe.write);
  // Must come before waitpid: a child blocked on a full pipe would never exit. Exchange closes
  // both ends it is given, and returns an empty string at once when neither stream is a pipe.
  const std::string piped = Exchange(in_pipe.write, out_pipe.read, stdin_text, options);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ::sigaction(SIGPIPE, &saved, nullptr);
  const std::string out = options.output == Output::kPipe ? piped : ReadFile(out_path);
  RunResult result{out, ReadFile(err_path), StatusOf(wstatus)};
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return result;
}

}  // namespace itemsort::testing
