// One run of the tool: the thread count, the stages in order, and the one place
// where every failure becomes a message and an exit status.
#include "run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "core/threads.h"
#include "order/order.h"
#include "read/read.h"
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

// The stages after reading, the same for a descriptor and for memory.
void OrderFilterPrint(ItemTable& table, ContainmentFilter filter, unsigned threads,
                      const Grains& grains, ByteSink& out) {
  const auto range = ItemRange(table);
  OrderSets(table, range, threads, grains);
  FilterOptions options;
  options.threads = threads;
  const KeepFlags keep = filter ? filter(table, range, options) : KeepFlags{};
  WriteSets(table, keep, range, out, threads, grains);
}

}  // namespace

bool WantsContainmentFilter(int argc, const char* const* argv) noexcept {
  return argc == 2 && std::strcmp(argv[1], "-c") == 0;
}

int RunTool(int argc, const char* const* argv, ContainmentFilter filter) {
  if (!WantsContainmentFilter(argc, argv)) filter = nullptr;
  unsigned threads = UsableCpus();
  if (const char* asked = std::getenv("ITEMSORT_THREADS")) {
    const auto n = ParseThreadCount(asked);
    if (!n) {
      std::fprintf(stderr, "itemsort: invalid ITEMSORT_THREADS value '%s'\n", asked);
      return kTrouble;
    }
    threads = CappedThreads(*n);
  }
  try {
    ItemTable table = ReadItemSets(STDIN_FILENO, threads);
    ByteSink out(STDOUT_FILENO);
    OrderFilterPrint(table, filter, threads, Grains{}, out);
    return 0;
  } catch (const ReadError& e) {
    return Report("read error", std::strerror(e.code().value()));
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
  OrderFilterPrint(table, filter, threads, grains, sink);
  return out;
}

}  // namespace itemsort
