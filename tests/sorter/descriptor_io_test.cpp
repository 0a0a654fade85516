// Reading and writing through descriptors in non-blocking mode, as a pipeline may hand them over.
#include "core/descriptor_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "read/file_source.h"
#include "read/read.h"
#include "write/byte_sink.h"

namespace itemsort {
namespace {

struct Pipe {
  int read_end = -1, write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
};

void MakeNonBlocking(int fd) {
  ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
}

// The writer fills the pipe long before the slow reader drains it: every write
// after the first full pipe meets EAGAIN.
TEST(DescriptorIoTest, WritesEverythingToAFullNonBlockingPipe) {
  Pipe pipe;
  MakeNonBlocking(pipe.write_end);
  const std::string text(1 << 20, 'x');
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (std::size_t n; (n = ReadSome(pipe.read_end, buffer, sizeof buffer)) != 0;)
      got.append(buffer, n);
  });
  ByteSink sink(pipe.write_end);
  EXPECT_NO_THROW(sink.Write(text.data(), text.size()));
  ::close(pipe.write_end);  // the reader sees the end, even after a failure
  pipe.write_end = -1;
  reader.join();
  EXPECT_EQ(got.size(), text.size());
}

// The reader finds the pipe empty (EAGAIN) until the writer, late, sends the lines.
TEST(DescriptorIoTest, ReadsANonBlockingPipeThatIsLate) {
  Pipe pipe;
  MakeNonBlocking(pipe.read_end);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WriteAll(pipe.write_end, "5 3\n", 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WriteAll(pipe.write_end, "1\n", 2);
    ::close(pipe.write_end);
    pipe.write_end = -1;
  });
  ItemTable table;
  EXPECT_NO_THROW(table = ReadItemSets(pipe.read_end));
  writer.join();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(std::vector<Item>(table[0].begin(), table[0].end()), (std::vector<Item>{3, 5}));
  EXPECT_EQ(table[1].size(), 1u);
}

// A regular file is read in slices on several threads: from wherever the
// descriptor stood, every byte once and in order, in reads of any size, with
// the descriptor left behind the last byte read, as plain reads leave it.
TEST(DescriptorIoTest, RegularFileReadInSlicesFromItsOffset) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = ::fileno(file);
  std::string bytes(5'000'000 + 17, '\0');
  std::mt19937 rng(3);
  for (char& c : bytes) c = static_cast<char>(rng());
  WriteAll(fd, bytes.data(), bytes.size());
  constexpr off_t kStart = 123;
  ASSERT_EQ(::lseek(fd, kStart, SEEK_SET), kStart);
  const ByteSource source = InputSource(fd, 4);
  std::string read;
  // Reads of 2.5 MB, 3 MB (in slices) and smaller ones (on one thread).
  for (const std::size_t n : {2'500'000u, 3'000'000u, 1'000u, 3'000'000u, 3'000'000u}) {
    std::string part(n, '\0');
    const std::size_t got = source(part.data(), n);
    read.append(part, 0, got);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), kStart + static_cast<off_t>(read.size()));
  }
  EXPECT_EQ(read.size(), bytes.size() - kStart);
  EXPECT_TRUE(read == bytes.substr(kStart));
  char rest;
  EXPECT_EQ(source(&rest, 1), 0u);
  std::fclose(file);
}

}  // namespace
}  // namespace itemsort
