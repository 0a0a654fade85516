// Running a built binary with chosen standard streams, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace itemsort::testing {

/// Where the child's standard input comes from.
enum class Input { kText, kDirectory, kClosed };
/// Where the child's standard output goes.
enum class Output { kCapture, kDevFull, kClosed };

struct RunOptions {
  Input input = Input::kText;
  Output output = Output::kCapture;
  bool ignore_sigpipe = false;
  long address_space_limit = 0;  // bytes, for RLIMIT_AS; 0 leaves it alone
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

/// Runs `binary` with `args`, `stdin_text` as standard input (for Input::kText).
RunResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& stdin_text, const RunOptions& options = {});

/// Runs `binary` with its standard output a pipe that is closed after the
/// first `keep` bytes have been read; returns the status and standard error.
RunResult RunIntoShortPipe(const std::string& binary, const std::vector<std::string>& args,
                           const std::string& stdin_text, std::size_t keep, bool ignore_sigpipe);

}  // namespace itemsort::testing
