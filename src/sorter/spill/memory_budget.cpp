// Parsing a memory size, and reading the limits a process lives under.
#include "spill/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <string>

namespace itemsort {
namespace {

// The largest value stands for no limit, so std::min drops it without a special case.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The number a kernel file holds ("max" or anything unreadable: no limit).
std::uint64_t NumberIn(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word)) return kNoLimit;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars succeeds on a numeric prefix, so the whole word must be consumed too; a number too
  // large for 64 bits also counts as no limit.
  return ec == std::errc{} && end == word.data() + word.size() ? value : kNoLimit;
}

// The lowest limit in `file` of the cgroup at `path` under `root` and of its
// ancestors.
std::uint64_t LowestOnPath(const std::string& root, std::string path, const char* file) {
  std::uint64_t lowest = kNoLimit;
  for (;;) {
    lowest = std::min(lowest, NumberIn(root + path + "/" + file));
    if (path.empty() || path == "/") return lowest;
    // For "/a/b" this reads "/a/b", then "/a", then the empty path, which is the root itself.
    path.erase(path.rfind('/'));
  }
}

// The memory cgroup limits of this process, v2 and v1.
std::uint64_t CgroupLimit() {
  std::ifstream in("/proc/self/cgroup");
  std::uint64_t lowest = kNoLimit;
  for (std::string line; std::getline(in, line);) {
    // A line has the form id:controllers:path. Only the first two colons split it, so a path may
    // hold colons of its own.
    const auto first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    // An empty controller list, as in "0::/x", marks the v2 hierarchy.
    if (controllers.empty()) {
      lowest = std::min(lowest, LowestOnPath("/sys/fs/cgroup", path, "memory.max"));
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      lowest =
          std::min(lowest, LowestOnPath("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes"));
    }
  }
  return lowest;
}

std::uint64_t AvailableMemory() {
  std::ifstream in("/proc/meminfo");
  for (std::string key; in >> key;) {
    std::uint64_t kib = 0;
    if (key == "MemAvailable:" && in >> kib) return kib * 1024;
    // Skips the rest of the line so that the next word read is a key again. After a failed read of
    // the number this does nothing and the loop ends.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return PhysicalMemory();
}

std::uint64_t Rlimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoLimit;
  return limit.rlim_cur;
}

}  // namespace

std::optional<std::uint64_t> ParseMemorySize(std::string_view text,
                                             std::uint64_t physical) noexcept {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end == text.data()) return std::nullopt;
  const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
  if (suffix == "%") {
    if (value > 100) return std::nullopt;
    // Dividing first keeps the product within 64 bits, at the cost of rounding down: 50% of 1050
    // is 10 * 50 = 500.
    return physical / 100 * value;
  }
  unsigned shift = 10;
  if (suffix.size() == 1) {
    const std::string_view units = "bKMGT", lower = "bkmgt";
    // The position in the list is the power of 1024, and npos, being the largest value, loses to a
    // match: "2m" is found at 2, so the shift is 20 and the result 2097152.
    const auto at = std::min(units.find(suffix[0]), lower.find(suffix[0]));
    if (at == std::string_view::npos) return std::nullopt;
    shift = 10 * static_cast<unsigned>(at);
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  // Tested before shifting, since the shift would silently drop the high bits.
  if (value > (kNoLimit >> shift)) return std::nullopt;
  return value << shift;
}

std::uint64_t PhysicalMemory() noexcept {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return kNoLimit;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

std::uint64_t UsableMemory(unsigned threads) noexcept {
  try {
    std::uint64_t usable = std::min({AvailableMemory(), CgroupLimit(), Rlimit(RLIMIT_DATA)});
    // Address space goes to every thread's stack and allocator arena too.
    const std::uint64_t per_thread = 72 * kMiB;
    const std::uint64_t space = Rlimit(RLIMIT_AS);
    if (space != kNoLimit) {
      // Stops at zero instead of wrapping: 8 threads take 576 MiB, so a limit of 1 GiB leaves 448
      // MiB and one of 512 MiB leaves nothing.
      usable = std::min(usable, space > per_thread * threads ? space - per_thread * threads : 0);
    }
    return usable;
  } catch (...) {  // a stream that cannot allocate: take no limit from it
    // The function is noexcept, so an exception leaving it would end the process.
    return PhysicalMemory();
  }
}

std::uint64_t DefaultMemoryBudget(unsigned threads) noexcept {
  const std::uint64_t usable = UsableMemory(threads);
  // With 8 GiB usable and 4 threads the margin is 32 + 16 + 1024 = 1072 MiB, which leaves 7120
  // MiB.
  const std::uint64_t margin = 32 * kMiB + 4 * kMiB * threads + usable / 8;
  // With 40 MiB usable and one thread the margin of 41 MiB exceeds it, so the result is the floor.
  return std::max(kMemoryFloor, usable > margin ? usable - margin : 0);
}

}  // namespace itemsort
