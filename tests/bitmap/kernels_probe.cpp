// A program whose first Bitmap operations run on four threads at once: it prints the name of
// the word-loop version chosen, for the test of how ITEMSORT_BITMAP_KERNELS is read.
#include <itemsort/Bitmap.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kernels.h"

int main() {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      itemsort::Bitmap bits(1000);
      bits.SetBit(7, true);
      if (bits.CountOnes() != 1) std::abort();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::printf("%s\n", itemsort::kernels::ActiveVersion());
}
