// One run of the tool: the thread count, the stages in order, and the one place
// where every failure becomes a message and an exit status.
#include "run.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/threads.h"
#include "order/drop_repeats.h"
#include "order/order.h"
#include "read/file_source.h"
#include "read/read.h"
#include "spill/bounded_sort.h"
#include "spill/memory_budget.h"
#include "spill/progress.h"
#include "spill/temp_file.h"
#include "write/byte_sink.h"
#include "write/write.h"

namespace itemsort {
namespace {

constexpr int kTrouble = 2;

int Report(const char* what, const char* reason = nullptr) {
  // One line, written once: no buffering to fail on.
  if (reason) {
    std::fprintf(stderr, "itemsort: %s: %s\n", what, reason);
  } else {
    std::fprintf(stderr, "itemsort: %s\n", what);
  }
  return kTrouble;
}

// Sets of at most this many items on average are ordered as bare heads.
constexpr std::size_t kTinySetItems = 2;

// The stages after reading, the same for a descriptor and for memory;
// `empty_sets` empty sets were kept out of the table. They go last, and
// under the filter only one is left, and only when there is nothing else.
void OrderFilterPrint(ItemTable& table, std::uint64_t empty_sets, ContainmentFilter filter,
                      unsigned threads, const Grains& grains, ByteSink& out) {
  const auto range = ItemRange(table);
  // Ordering bare heads and writing the items back saves 8 bytes a set, which
  // matters only where sets are a few bytes each: elsewhere it costs time.
  const bool tiny_sets = table.items.size() <= kTinySetItems * table.size();
  OrderSets(table, range, threads, grains, tiny_sets ? SetPlaces::kFree : SetPlaces::kKept);
  // Only the first of identical sets can be kept: the filter need not see
  // the others.
  if (filter) DropRepeatedSets(table, threads, grains);
  FilterOptions options;
  options.threads = threads;
  const KeepFlags keep = filter ? filter(table, range, options) : KeepFlags{};
  if (filter) empty_sets = table.size() == 0 && empty_sets != 0 ? 1 : 0;
  WriteSets(table, keep, range, out, threads, grains, empty_sets);
}

// Reads the input up to the plan's run size: an input that ends within it
// goes through the stages in memory, a larger one through sorted runs.
void ReadSortPrint(ByteSource source, const StageOptions& stages, const SpillPlan& plan,
                   std::size_t block, ProgressLine& progress, ByteSink& out) {
  LineReader reader(std::move(source), block, stages.threads, stages.grains);
  reader.SetEmptySetsAside();
  ItemTable table;
  reader.ReadInto(table, plan.run_bytes);
  if (!reader.Finished()) {
    // The runs hold empty sets like any other: those counted so far join
    // the first run's table (where in it does not matter, they are alike).
    for (std::uint64_t n = reader.TakeEmptySets(); n != 0; --n) table.AddSet(table.items.size());
    SortInRuns(reader, std::move(table), stages, plan, progress, out);
    return;
  }
  OrderFilterPrint(table, reader.TakeEmptySets(), stages.filter, stages.threads, stages.grains,
                   out);
}

constexpr std::size_t kLeastBlock = std::size_t{1} << 20;

// The size of `fd` when it is a regular file; nothing for a pipe, a terminal
// or a descriptor that cannot be looked at.
std::optional<std::uint64_t> RegularFileSize(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// The reader's block: smaller for a small budget, so that the block and the
// slices' items stay a small part of it, and for a small file, so that the
// threads' buffers do not outgrow what the file needs. A pipe's size is
// unknown: it takes the block of the threads.
std::size_t BlockFor(int fd, unsigned threads, const SpillPlan& plan) {
  std::size_t block = std::min(ReadBlockSize(threads), std::max(plan.run_bytes / 4, kLeastBlock));
  if (const auto size = RegularFileSize(fd)) {
    block = std::min(block, std::max(static_cast<std::size_t>(*size) / 2, kLeastBlock));
  }
  return block;
}

// A regular file shorter than the least block is read whole by the first
// fill and sorted in memory whatever the budget, so its run need not look the
// budget up: reading /proc and the memory cgroups took longer than sorting a
// file of a few KB. (Should the file grow meanwhile, the floor still bounds
// the run.)
bool ReadInOneBlock(int fd) {
  const auto size = RegularFileSize(fd);
  return size && *size < kLeastBlock;
}

// A file of a few MB needs few pages, but every thread that allocates gets a
// heap of its own from glibc, which keeps what it frees: their pages would
// outgrow the file. Such a run is short, so one shared heap costs it nothing
// measurable.
void ShareOneHeapForSmallFiles(int fd) {
#if defined(__GLIBC__)
  constexpr std::uint64_t kSmallFile = std::uint64_t{64} << 20;
  const auto size = RegularFileSize(fd);
  if (size && *size < kSmallFile) mallopt(M_ARENA_MAX, 1);
#else
  (void)fd;
#endif
}

// The settings the environment asks for, or a message for the first that is
// invalid.
struct Settings {
  unsigned threads = UsableCpus();
  std::optional<std::uint64_t> memory;
  bool progress = false;
};

std::optional<Settings> SettingsFromEnvironment() {
  Settings settings;
  const auto invalid = [](const char* name, const char* value) {
    std::fprintf(stderr, "itemsort: invalid %s value '%s'\n", name, value);
    return std::nullopt;
  };
  if (const char* asked = std::getenv("ITEMSORT_THREADS")) {
    const auto n = ParseThreadCount(asked);
    if (!n) return invalid("ITEMSORT_THREADS", asked);
    settings.threads = CappedThreads(*n);
  }
  if (const char* asked = std::getenv("ITEMSORT_MEMORY")) {
    settings.memory = ParseMemorySize(asked, PhysicalMemory());
    if (!settings.memory) return invalid("ITEMSORT_MEMORY", asked);
  }
  if (const char* asked = std::getenv("ITEMSORT_PROGRESS")) {
    const auto on = ParseProgressSwitch(asked);
    if (!on) return invalid("ITEMSORT_PROGRESS", asked);
    settings.progress = *on;
  }
  return settings;
}

// The memory budget: as asked, else what the machine allows.
std::uint64_t BudgetFor(const Settings& settings, int fd) {
  if (settings.memory) return std::max(*settings.memory, kMemoryFloor);
  return ReadInOneBlock(fd) ? kMemoryFloor : DefaultMemoryBudget(settings.threads);
}

}  // namespace

bool WantsContainmentFilter(int argc, const char* const* argv) noexcept {
  return argc == 2 && std::strcmp(argv[1], "-c") == 0;
}

int RunTool(int argc, const char* const* argv, ContainmentFilter filter) {
  if (!WantsContainmentFilter(argc, argv)) filter = nullptr;
  const std::optional<Settings> settings = SettingsFromEnvironment();
  if (!settings) return kTrouble;
  const unsigned threads = settings->threads;
  const std::uint64_t budget = BudgetFor(*settings, STDIN_FILENO);
  try {
    ProgressLine progress(settings->progress);
    ByteSink out(STDOUT_FILENO);
    const SpillPlan plan = PlanForBudget(budget, filter != nullptr);
    const std::size_t block = BlockFor(STDIN_FILENO, threads, plan);
    ShareOneHeapForSmallFiles(STDIN_FILENO);
    ReadSortPrint(InputSource(STDIN_FILENO, threads), StageOptions{filter, threads, Grains{}}, plan,
                  block, progress, out);
    return 0;
  } catch (const ReadError& e) {
    return Report("read error", std::strerror(e.code().value()));
  } catch (const TempFileError& e) {
    const std::string where = e.directory + ": " + std::strerror(e.code().value());
    return Report(e.kind, where.c_str());
  } catch (const WriteError& e) {
    // The reader has gone (and SIGPIPE is ignored): nobody is left to tell.
    if (e.code().value() == EPIPE) return 0;
    return Report("write error", std::strerror(e.code().value()));
  } catch (const std::bad_alloc&) {
    return Report("out of memory");
  }
}

std::string SortItemSets(std::string_view input, ContainmentFilter filter, std::size_t chunk,
                         unsigned threads, const Grains& grains) {
  ItemTable table = ReadItemSets(input, chunk, threads, grains);
  std::string out;
  ByteSink sink(out);
  OrderFilterPrint(table, 0, filter, threads, grains, sink);
  return out;
}

std::string SortItemSetsInRuns(std::string_view input, ContainmentFilter filter,
                               const SpillPlan& plan, std::size_t chunk, unsigned threads,
                               const Grains& grains) {
  chunk = std::max<std::size_t>(chunk, 1);
  std::string out;
  ByteSink sink(out);
  ProgressLine quiet(false);
  ReadSortPrint(TextSource(input, chunk), StageOptions{filter, threads, grains}, plan,
                std::clamp<std::size_t>(std::min(chunk, input.size()), 1, ReadBlockSize(threads)),
                quiet, sink);
  return out;
}

}  // namespace itemsort
