// The built itemsort binary end to end: arguments, standard streams, status.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "run_binary.h"
#include "simple_model.h"

namespace itemsort {
namespace {

using testing::Input;
using testing::Output;
using testing::RunBinary;
using testing::RunOptions;

const std::string kBinary = ITEMSORT_BINARY;
// The same tool with the plain all-pairs filter, built beside it.
const std::string kReference = kBinary.substr(0, kBinary.rfind('/') + 1) + "itemsort-reference";

// Under the sanitizers the binary reserves terabytes of address space at start, so no
// address-space limit can be set on it; under a wrapper (valgrind) neither.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::vector<std::string> FilterArgs(bool filter) {
  return filter ? std::vector<std::string>{"-c"} : std::vector<std::string>{};
}

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  std::string in;
  std::string out;
  std::string err = "";
  int status = 0;
  const char* threads = nullptr;  // ITEMSORT_THREADS, unset when null
};

using namespace std::string_literals;

const CliCase kCases[] = {
    {"empty input", {}, "", ""},
    {"items sorted, each with its blank", {}, "5 3 9\n", "3 5 9 \n"},
    {"one item keeps its item", {}, "9\n", "9 \n"},
    {"empty line is an empty set", {}, "\n", "\n"},
    {"last line without newline", {}, "1\n2", "2 \n1 \n"},
    {"no extra set after final newline", {}, "1\n2\n", "2 \n1 \n"},
    {"larger sets first", {}, "9\n1 2\n", "1 2 \n9 \n"},
    {"equal sizes descending", {}, "1 2\n1 3\n2 3\n", "2 3 \n1 3 \n1 2 \n"},
    {"signed order",
     {},
     "-1\n0\n-2147483648\n2147483647\n",
     "2147483647 \n0 \n-1 \n-2147483648 \n"},
    {"repeated items stay", {}, "4 1 4\n", "1 4 4 \n"},
    {"blanks, tabs and CR change nothing", {}, "  3\t1 \r\n", "1 3 \n"},
    {"CRLF file", {}, "2 1\r\n3\r\n", "1 2 \n3 \n"},
    {"CRLF file under -c", {"-c"}, "1 2\r\n2\r\n\r\n2 1\r\n", "1 2 \n"},
    {"CRLF file without a last newline", {}, "4\r\n5 6\r", "5 6 \n4 \n"},
    {"CR between items is a blank", {}, "3\r1\r\n", "1 3 \n"},
    {"word ends the set", {}, "4 apples 5\n", "4 \n"},
    {"whitespace-only and wordy lines are empty", {}, " \t \nx 1\n1\n", "1 \n\n\n"},
    {"out of range ends the set", {}, "1 2147483648 3\n", "1 \n"},
    {"plus sign, leading zeros, adjacent signs", {}, "+007 12-5\n", "-5 7 12 \n"},
    {"NUL ends the line's text", {}, "1 2\0 3\n"s, "1 2 \n"},
    {"identical lines all printed", {}, "1 2\n2 1\n", "1 2 \n1 2 \n"},
    {"-c drops a contained set", {"-c"}, "1 3\n2 4\n1 2 3\n", "1 2 3 \n2 4 \n"},
    {"-c keeps the first of identical sets", {"-c"}, "1 2\n2 1\n", "1 2 \n"},
    {"-c tests only earlier sets as containers", {"-c"}, "1 2 3\n3 1 3\n", "1 3 3 \n1 2 3 \n"},
    {"-c repeated items match one occurrence", {"-c"}, "5 6\n5 5\n5\n", "5 6 \n"},
    {"-c drops empty sets behind others", {"-c"}, "\n7\n\n", "7 \n"},
    {"-c keeps one empty set when all are empty", {"-c"}, "\n\n\n", "\n"},
    {"-C is not -c", {"-C"}, "1 2\n1\n", "1 2 \n1 \n"},
    {"-cc is not -c", {"-cc"}, "1 2\n1\n", "1 2 \n1 \n"},
    {"lone dash is not -c", {"-"}, "1 2\n1\n", "1 2 \n1 \n"},
    {"-c with another argument is off", {"-c", "x"}, "1 2\n1\n", "1 2 \n1 \n"},
    {"-c twice is off", {"-c", "-c"}, "1 2\n1\n", "1 2 \n1 \n"},
    {"other single argument is ignored", {"file.txt"}, "2\n", "2 \n"},
    {"ITEMSORT_THREADS sets the count, not the output",
     {"-c"},
     "1 3\n2 4\n1 2 3\n",
     "1 2 3 \n2 4 \n",
     "",
     0,
     "3"},
    {"ITEMSORT_THREADS=0", {}, "1\n", "", "itemsort: invalid ITEMSORT_THREADS value '0'\n", 2, "0"},
    {"ITEMSORT_THREADS negative",
     {"-c"},
     "1\n",
     "",
     "itemsort: invalid ITEMSORT_THREADS value '-2'\n",
     2,
     "-2"},
    {"ITEMSORT_THREADS a word",
     {},
     "1\n",
     "",
     "itemsort: invalid ITEMSORT_THREADS value 'four'\n",
     2,
     "four"},
    {"ITEMSORT_THREADS a number and more",
     {},
     "1\n",
     "",
     "itemsort: invalid ITEMSORT_THREADS value '2x'\n",
     2,
     "2x"},
    {"ITEMSORT_THREADS empty",
     {},
     "1\n",
     "",
     "itemsort: invalid ITEMSORT_THREADS value ''\n",
     2,
     ""},
};

TEST(CliTest, Cases) {
  for (const CliCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    if (c.threads) options.env = {{"ITEMSORT_THREADS", c.threads}};
    const auto r = RunBinary(kBinary, c.args, c.in, options);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

// Text through a pipe arrives in pieces that cut lines anywhere: every cut line is carried
// over to the next read, and a line longer than the reader's block (a megabyte) makes it
// grow its buffer, twice here, while the line comes in thousands of pieces.
TEST(CliTest, LinesCutByPipeWrites) {
  std::string input;
  for (int i = 0; i < 3000; ++i)
    input += std::to_string(i * 7919 % 3001) + " " + std::to_string(i) + "\n";
  for (int i = 0; input.size() < 2'600'000; ++i) input += std::to_string(900'000 - i) + " ";
  input += "\n5 4\n\n3";
  RunOptions options;
  options.input = Input::kPipe;
  options.pipe_chunk = 4093;  // odd, so the cuts wander through the lines
  for (bool filter : {false, true}) {
    SCOPED_TRACE(filter ? "-c" : "no filter");
    const auto r = RunBinary(kBinary, FilterArgs(filter), input, options);
    EXPECT_TRUE(r.out == simple::SortItemSets(input, filter)) << "differs from the model";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Text without a single item, from a pipe as from a file: every line an empty set, kept
// without -c; under -c the one empty line that remains when nothing else is there.
TEST(CliTest, NoItemsThroughAPipe) {
  const struct {
    std::string in, out, filtered;
  } cases[] = {
      {"", "", ""},
      {"\n", "\n", "\n"},
      {"\n\n\n", "\n\n\n", "\n"},
      {" \t\r\nx 1\n-\n+", "\n\n\n\n", "\n"},
  };
  RunOptions options;
  options.input = Input::kPipe;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.in << '"');
    for (bool filter : {false, true}) {
      const auto r = RunBinary(kBinary, FilterArgs(filter), c.in, options);
      EXPECT_EQ(r.out, filter ? c.filtered : c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

// Standard streams handed over in non-blocking mode, fed and drained slowly, so that reads
// and writes meet "try again": the tool waits and goes on, with all of its output.
TEST(CliTest, NonBlockingStreams) {
  // Far more output than a pipe holds, so the writes fill it.
  std::string input;
  for (int i = 0; i < 10'000; ++i) {
    input +=
        std::to_string(i % 977) + " " + std::to_string(i) + " " + std::to_string(i * 31) + "\n";
  }
  const struct {
    const char* name;
    Input input;
    Output output;
  } cases[] = {
      {"stdin", Input::kPipe, Output::kCapture},
      {"stdout", Input::kText, Output::kPipe},
      {"both", Input::kPipe, Output::kPipe},
  };
  const std::string expected = simple::SortItemSets(input, false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.input = c.input;
    options.output = c.output;
    options.nonblocking = true;
    options.pipe_chunk = 4096;
    options.pipe_pause_us = 200;
    const auto r = RunBinary(kBinary, {}, input, options);
    EXPECT_TRUE(r.out == expected) << "output differs from the model";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Standard streams that fail: one line on standard error, status 2, and
// nothing on standard output; a closed output with nothing to write loses
// nothing and is no error.
struct StreamCase {
  const char* name;
  Input input;
  Output output;
  std::vector<std::string> args;
  std::string in;
  std::string err;
  int status;
  const char* threads = nullptr;  // ITEMSORT_THREADS, unset when null
};

TEST(CliTest, StreamFailures) {
  const StreamCase cases[] = {
      {"stdin a directory",
       Input::kDirectory,
       Output::kCapture,
       {"-c"},
       "",
       "itemsort: read error: Is a directory\n",
       2},
      {"stdin closed",
       Input::kClosed,
       Output::kCapture,
       {},
       "",
       "itemsort: read error: Bad file descriptor\n",
       2},
      {"stdout a full disk",
       Input::kText,
       Output::kDevFull,
       {},
       "1 2\n",
       "itemsort: write error: No space left on device\n",
       2},
      {"stdout closed",
       Input::kText,
       Output::kClosed,
       {},
       "1 2\n",
       "itemsort: write error: Bad file descriptor\n",
       2},
      {"stdout closed, nothing to write", Input::kText, Output::kClosed, {}, "", "", 0},
      {"a bad thread count goes before reading",
       Input::kDirectory,
       Output::kCapture,
       {},
       "",
       "itemsort: invalid ITEMSORT_THREADS value '0'\n",
       2,
       "0"},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.input = c.input;
    options.output = c.output;
    if (c.threads) options.env = {{"ITEMSORT_THREADS", c.threads}};
    const auto r = RunBinary(kBinary, c.args, c.in, options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

std::string ManyLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::to_string(i) + " " + std::to_string(i * 7) + "\n";
  return text;
}

// A reader that goes away early is no error: the tool ends quietly, by SIGPIPE
// as filters do, or with status 0 when SIGPIPE is ignored.
TEST(CliTest, BrokenPipeEndsQuietly) {
  const std::string input = ManyLines(400'000);
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "SIGPIPE ignored" : "SIGPIPE default");
    RunOptions options;
    options.output = Output::kPipe;
    options.output_limit = 100;
    options.ignore_sigpipe = ignore;
    const auto r = RunBinary(kBinary, {}, input, options);
    EXPECT_EQ(r.out.size(), 100u);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, ignore ? 0 : 128 + 13);
  }
}

// A run over text too large for the address space allowed must end with the one-line
// report and status 2, having written nothing: no abort, no partial output.
TEST(CliTest, OutOfMemoryIsReported) {
  if (kSanitized || testing::RunsWrapped())
    GTEST_SKIP() << "no address-space limit under sanitizers or a wrapper";
  // About 100 MB of text; its items alone take more than the 48 MB allowed.
  std::string input;
  for (int i = 0; input.size() < 100'000'000; ++i) {
    input += std::to_string(1'000'000 + i % 7'000'000) + " 3 " + std::to_string(i) + "\n";
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-c"}}) {
    SCOPED_TRACE(args.empty() ? "no filter" : "-c");
    RunOptions options;
    options.address_space_limit = 48L << 20;
    const auto r = RunBinary(kBinary, args, input, options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "itemsort: out of memory\n");
    EXPECT_EQ(r.status, 2);
  }
}

// One line of 100 MB, between two short ones: read whole, sorted and printed whole, and
// under -c it drops a later set that it contains.
TEST(CliTest, HundredMegabyteLine) {
  if (testing::RunsWrapped()) GTEST_SKIP() << "too slow under a wrapper";
  constexpr int kFirst = 10'000'000, kCount = 11'200'000;  // 9 bytes an item
  std::string line, expected;
  line.reserve(std::size_t{9} * kCount);
  expected.reserve(std::size_t{9} * kCount + 10);
  for (int i = kCount - 1; i >= 0; --i) line += std::to_string(kFirst + i) + ' ';
  for (int i = 0; i < kCount; ++i) expected += std::to_string(kFirst + i) + ' ';
  ASSERT_GE(line.size(), 100'000'000u);
  const auto r = RunBinary(kBinary, {"-c"}, "7\n" + line + "\n10000005 10000003\n");
  EXPECT_EQ(r.out.size(), expected.size() + 4);
  EXPECT_TRUE(r.out == expected + "\n7 \n") << "the long line was cut or changed";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Ten million empty sets: all kept and printed without -c; with -c only the non-empty set
// survives, or one empty line when nothing else is there.
TEST(CliTest, TenMillionEmptyLines) {
  if (testing::RunsWrapped()) GTEST_SKIP() << "too slow under a wrapper";
  const std::string empty(10'000'000, '\n');
  struct Run {
    std::vector<std::string> args;
    std::string in, out;
  } runs[] = {
      {{}, empty + "5\n", "5 \n" + empty},
      {{"-c"}, empty + "5\n", "5 \n"},
      {{"-c"}, empty, "\n"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(::testing::Message() << run.args.size() << " args, " << run.in.size() << " bytes");
    const auto r = RunBinary(kBinary, run.args, run.in);
    EXPECT_EQ(r.out.size(), run.out.size());
    EXPECT_TRUE(r.out == run.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Bytes of every value, NUL and those above 127 included, are no trouble: status 0, one
// output line per input line, only the tool's own characters in the output, the model's
// output, and under -c the same output as the plain filter's.
TEST(CliTest, RandomBinaryBytes) {
  std::mt19937 rng(5);
  // Uniform bytes, and bytes weighted towards what the parser acts on.
  const std::string alphabet =
      "0123456789012345678901234567890 \t\r\v\f\n\n\n+-"s + '\0' + "\x80\xff\xc3x";
  std::string uniform, weighted;
  for (int i = 0; i < 300'000; ++i) {
    uniform += static_cast<char>(rng() & 0xff);
    weighted += alphabet[rng() % alphabet.size()];
  }
  for (const std::string* input : {&uniform, &weighted}) {
    SCOPED_TRACE(input == &uniform ? "uniform bytes" : "weighted bytes");
    const std::size_t lines =
        static_cast<std::size_t>(std::count(input->begin(), input->end(), '\n')) +
        (input->back() != '\n' ? 1 : 0);
    const auto all = RunBinary(kBinary, {}, *input);
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(static_cast<std::size_t>(std::count(all.out.begin(), all.out.end(), '\n')), lines);
    EXPECT_EQ(all.out.find_first_not_of("0123456789- \n"), std::string::npos);
    EXPECT_TRUE(all.out == simple::SortItemSets(*input, false)) << "differs from the model";

    const auto kept = RunBinary(kBinary, {"-c"}, *input);
    EXPECT_EQ(kept.err, "");
    EXPECT_EQ(kept.status, 0);
    EXPECT_TRUE(kept.out == RunBinary(kReference, {"-c"}, *input).out) << "filters differ";
    EXPECT_LT(kept.out.size(), all.out.size());
  }
}

}  // namespace
}  // namespace itemsort
