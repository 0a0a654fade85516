// The progress line of a long run on standard error, off unless asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace itemsort {

/// Whether ITEMSORT_PROGRESS=`text` turns the line on: "0" off, "1" on,
/// nothing for any other value.
std::optional<bool> ParseProgressSwitch(std::string_view text) noexcept;

/// What a run has done so far.
struct ProgressCounts {
  std::uint64_t bytes_read = 0;
  std::uint64_t runs_written = 0;
  std::uint64_t runs_merged = 0;
};

/// Shows the stage and the counts at most once a second, on one line that is
/// rewritten in place and ended when the run finishes.
class ProgressLine {
 public:
  explicit ProgressLine(bool on) noexcept : on_(on) {}
  ~ProgressLine() { End(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// Shows `stage` and `counts` if a second has passed since the last showing.
  void Note(const char* stage, const ProgressCounts& counts) noexcept;
  /// Ends the line, if one was shown.
  void End() noexcept;

 private:
  bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace itemsort
