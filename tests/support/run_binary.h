// Running a built binary with chosen standard streams, for end-to-end tests.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace itemsort::testing {

/// Where the child's standard input comes from: a file holding the text, a
/// pipe that the test writes the text into, a directory, or nothing (closed).
enum class Input { kText, kPipe, kDirectory, kClosed };
/// Where the child's standard output goes: a file, a pipe that the test reads,
/// /dev/full, or nowhere (closed).
enum class Output { kCapture, kPipe, kDevFull, kClosed };

struct RunOptions {
  Input input = Input::kText;
  Output output = Output::kCapture;
  /// Bytes per write into an Input::kPipe and per read from an Output::kPipe.
  std::size_t pipe_chunk = 65536;
  /// A pause after each of those writes and reads, in microseconds: a slow
  /// writer and a slow reader.
  int pipe_pause_us = 0;
  /// The child's ends of both pipes in non-blocking mode, as a pipeline may
  /// hand them over.
  bool nonblocking = false;
  /// An Output::kPipe is closed after this many bytes have been read, as
  /// `head -c` does; the result holds only those bytes.
  std::size_t output_limit = static_cast<std::size_t>(-1);
  bool ignore_sigpipe = false;
  long address_space_limit = 0;  // bytes, for RLIMIT_AS; 0 leaves it alone
  /// Variables set in the child's environment, beside the test's own.
  std::vector<std::pair<std::string, std::string>> env;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

/// The command that runs every binary under test, from the environment variable
/// ITEMSORT_TEST_WRAPPER split at blanks (e.g. "valgrind -q --error-exitcode=99"); empty
/// when it is unset, and the binary then runs directly.
std::vector<std::string> TestWrapper();

/// True when binaries run under a wrapper (which makes them many times slower).
bool RunsWrapped();

/// Runs `binary` with `args`, `stdin_text` as standard input (for Input::kText
/// and Input::kPipe), and waits for it to end.
RunResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& stdin_text, const RunOptions& options = {});

}  // namespace itemsort::testing
