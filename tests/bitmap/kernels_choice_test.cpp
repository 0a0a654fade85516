// How a program's word-loop version follows ITEMSORT_BITMAP_KERNELS: a known name caps the
// choice silently; an unknown one is named once on standard error and changes nothing else.
#include <gtest/gtest.h>

#include <string>

#include "run_binary.h"

namespace itemsort {
namespace {

using testing::RunBinary;
using testing::RunOptions;

testing::RunResult Probe(const char* value) {
  RunOptions options;
  if (value != nullptr) options.env.emplace_back("ITEMSORT_BITMAP_KERNELS", value);
  return RunBinary(ITEMSORT_KERNELS_PROBE, {}, "", options);
}

TEST(BitmapKernelsChoice, UnknownNameWarnsOnceThenTakesTheDefault) {
  const testing::RunResult unset = Probe(nullptr);
  ASSERT_EQ(unset.status, 0) << unset.err;
  EXPECT_EQ(unset.err, "");
#if defined(__x86_64__)
  const std::string valid = "(valid: avx512, avx2, popcnt, portable)";
#else
  const std::string valid = "(valid: portable)";
#endif
  struct Case {
    const char* value;
    bool warns;
  };
  for (const Case c : {Case{"", false}, Case{"portable", false}, Case{"avx513", true},
                       Case{"AVX2", true}, Case{"avx2 ", true}}) {
    SCOPED_TRACE(std::string("ITEMSORT_BITMAP_KERNELS='") + c.value + "'");
    const testing::RunResult run = Probe(c.value);
    EXPECT_EQ(run.status, 0);
    if (!c.warns) {
      EXPECT_EQ(run.err, "");
      continue;
    }
    // Four threads made the first call at once: still exactly one line.
    EXPECT_EQ(run.err, std::string("itemsort::Bitmap: unknown ITEMSORT_BITMAP_KERNELS value '") +
                           c.value + "' " + valid + ": using the default\n");
    EXPECT_EQ(run.out, unset.out);
  }
  EXPECT_EQ(Probe("portable").out, "portable\n");
}

}  // namespace
}  // namespace itemsort
