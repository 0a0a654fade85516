// Writing the progress line with one unbuffered write at a time.
#include "spill/progress.h"

#include <cstdio>

namespace itemsort {

std::optional<bool> ParseProgressSwitch(std::string_view text) noexcept {
  if (text == "0") return false;
  if (text == "1") return true;
  return std::nullopt;
}

void ProgressLine::Note(const char* stage, const ProgressCounts& counts) noexcept {
  if (!on_) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::seconds(1)) return;
  last_ = now;
  shown_ = true;
  // The trailing blanks cover what a longer earlier line left.
  std::fprintf(stderr, "\ritemsort: %s, %llu MB read, %llu runs written, %llu merged    ", stage,
               static_cast<unsigned long long>(counts.bytes_read >> 20),
               static_cast<unsigned long long>(counts.runs_written),
               static_cast<unsigned long long>(counts.runs_merged));
}

void ProgressLine::End() noexcept {
  if (shown_) std::fputc('\n', stderr);
  shown_ = false;
}

}  // namespace itemsort
