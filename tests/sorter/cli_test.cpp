// The built itemsort binary end to end: arguments, standard streams, status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.h"

namespace itemsort {
namespace {

using testing::Input;
using testing::Output;
using testing::RunBinary;
using testing::RunOptions;

const std::string kBinary = ITEMSORT_BINARY;

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  std::string in;
  std::string out;
  std::string err = "";
  int status = 0;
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
    {"signed order", {}, "-1\n0\n-2147483648\n2147483647\n",
     "2147483647 \n0 \n-1 \n-2147483648 \n"},
    {"repeated items stay", {}, "4 1 4\n", "1 4 4 \n"},
    {"blanks, tabs and CR change nothing", {}, "  3\t1 \r\n", "1 3 \n"},
    {"CRLF file", {}, "2 1\r\n3\r\n", "1 2 \n3 \n"},
    {"word ends the set", {}, "4 apples 5\n", "4 \n"},
    {"whitespace-only and wordy lines are empty", {}, " \t \nx 1\n1\n", "1 \n\n\n"},
    {"out of range ends the set", {}, "1 2147483648 3\n", "1 \n"},
    {"plus sign, leading zeros, adjacent signs", {}, "+007 12-5\n", "-5 7 12 \n"},
    {"NUL ends the line's text", {}, "1 2\0 3\n"s, "1 2 \n"},
    {"identical lines all printed", {}, "1 2\n2 1\n", "1 2 \n1 2 \n"},
    {"-c drops a contained set", {"-c"}, "1 3\n2 4\n1 2 3\n", "1 2 3 \n2 4 \n"},
    {"-c keeps the first of identical sets", {"-c"}, "1 2\n2 1\n", "1 2 \n"},
    {"-c tests only earlier sets as containers", {"-c"}, "1 2 3\n3 1 3\n",
     "1 3 3 \n1 2 3 \n"},
    {"-c repeated items match one occurrence", {"-c"}, "5 6\n5 5\n5\n", "5 6 \n"},
    {"-c drops empty sets behind others", {"-c"}, "\n7\n\n", "7 \n"},
    {"-c keeps one empty set when all are empty", {"-c"}, "\n\n\n", "\n"},
    {"-C is not -c", {"-C"}, "1 2\n1\n", "1 2 \n1 \n"},
    {"-cc is not -c", {"-cc"}, "1 2\n1\n", "1 2 \n1 \n"},
    {"lone dash is not -c", {"-"}, "1 2\n1\n", "1 2 \n1 \n"},
    {"-c with another argument is off", {"-c", "x"}, "1 2\n1\n", "1 2 \n1 \n"},
    {"-c twice is off", {"-c", "-c"}, "1 2\n1\n", "1 2 \n1 \n"},
    {"other single argument is ignored", {"file.txt"}, "2\n", "2 \n"},
};

TEST(CliTest, Cases) {
  for (const CliCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto r = RunBinary(kBinary, c.args, c.in);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

// A line far longer than any fixed line buffer is read whole.
TEST(CliTest, LongLineIsReadWhole) {
  std::string line, expected;
  for (int i = 0; line.size() < 200'000; ++i) {
    line += std::to_string(50'000 - i) + " ";
    expected = std::to_string(50'000 - i) + " " + expected;
  }
  const auto r = RunBinary(kBinary, {}, "7\n" + line + "\n8\n");
  EXPECT_EQ(r.out, expected + "\n8 \n7 \n");
  EXPECT_EQ(r.status, 0);
}

TEST(CliTest, ReadErrorIsReported) {
  RunOptions options;
  options.input = Input::kDirectory;
  const auto r = RunBinary(kBinary, {"-c"}, "", options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "itemsort: read error: Is a directory\n");
  EXPECT_EQ(r.status, 2);
}

TEST(CliTest, ClosedInputIsAReadError) {
  RunOptions options;
  options.input = Input::kClosed;
  const auto r = RunBinary(kBinary, {}, "", options);
  EXPECT_EQ(r.err, "itemsort: read error: Bad file descriptor\n");
  EXPECT_EQ(r.status, 2);
}

TEST(CliTest, FullDiskIsAWriteError) {
  RunOptions options;
  options.output = Output::kDevFull;
  const auto r = RunBinary(kBinary, {}, "1 2\n", options);
  EXPECT_EQ(r.err, "itemsort: write error: No space left on device\n");
  EXPECT_EQ(r.status, 2);
}

TEST(CliTest, ClosedOutputIsAWriteError) {
  RunOptions options;
  options.output = Output::kClosed;
  const auto r = RunBinary(kBinary, {}, "1 2\n", options);
  EXPECT_EQ(r.err, "itemsort: write error: Bad file descriptor\n");
  EXPECT_EQ(r.status, 2);
}

TEST(CliTest, ClosedOutputWithNothingToWriteIsFine) {
  RunOptions options;
  options.output = Output::kClosed;
  const auto r = RunBinary(kBinary, {}, "", options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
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
    const auto r = testing::RunIntoShortPipe(kBinary, {}, input, 100, ignore);
    EXPECT_EQ(r.out.size(), 100u);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, ignore ? 0 : 128 + 13);
  }
}

}  // namespace
}  // namespace itemsort
