// The writer: lines cut only where a line outgrows a block, and failures from any thread.
#include "write/write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "core/errors.h"
#include "read/read.h"

namespace itemsort {
namespace {

std::string Written(const ItemTable& table, std::span<const std::uint8_t> keep, unsigned threads,
                    std::size_t block, std::uint64_t empty_lines = 0) {
  std::string out;
  ByteSink sink(out);
  Grains grains;
  grains.write_bytes = block;
  grains.order_sets = 1;  // on several threads every set is cut into blocks on its own
  WriteSets(table, keep, ItemRange(table), sink, threads, grains, empty_lines);
  return out;
}

// Blocks from one line's widest text (13 bytes) up, so that long lines are cut into
// parts and kept sets are spread over blocks; dropped sets leave no trace.
// Empty lines asked for follow the sets, more of them than fit in a block.
TEST(WriteSetsTest, SameTextWhateverTheBlocks) {
  const std::string text = "1 2 3\n\n-2147483648 2147483647\n5 5 5 5 5 5 5 5 5 5 5 5 5 5\n7\n";
  const ItemTable table = ReadItemSets(text);
  const std::uint8_t keep[] = {1, 0, 1, 1, 0};
  const std::string fives = "5 5 5 5 5 5 5 5 5 5 5 5 5 5 \n";
  const std::string kept = "1 2 3 \n-2147483648 2147483647 \n" + fives;
  const std::string all = "1 2 3 \n\n-2147483648 2147483647 \n" + fives + "7 \n";
  for (unsigned threads : {1u, 3u}) {
    for (std::size_t block = 1; block <= 200; ++block) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, blocks of " << block);
      EXPECT_EQ(Written(table, {}, threads, block), all);
      EXPECT_EQ(Written(table, keep, threads, block), kept);
      EXPECT_EQ(Written(table, keep, threads, block, 2 * block + 1),
                kept + std::string(2 * block + 1, '\n'));
    }
  }
}

// A failed write in any thread ends the writer with that error; no thread is
// left waiting for its turn.
TEST(WriteSetsTest, FailureFromAnyThreadIsThrown) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += std::to_string(i) + " 1 2\n";
  const ItemTable table = ReadItemSets(text);
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ByteSink sink(full);
  Grains grains;
  grains.write_bytes = 64;
  try {
    WriteSets(table, {}, ItemRange(table), sink, 4, grains);
    ADD_FAILURE() << "no error";
  } catch (const WriteError& e) {
    EXPECT_EQ(e.code().value(), ENOSPC);
  }
  ::close(full);
}

}  // namespace
}  // namespace itemsort
