#include "run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "errors.h"
#include "order.h"
#include "read.h"
#include "write.h"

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
void OrderFilterPrint(ItemTable& table, ContainmentFilter filter, SetWriter& out) {
  const auto range = ItemRange(table);
  OrderSets(table, range);
  const KeepFlags keep = filter ? filter(table) : KeepFlags{};
  if (!table.items.empty()) out.PrepareFor(range.first, range.second, table.items.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (keep.empty() || keep[i]) out.Write(table[i]);
  }
  out.Finish();
}

}  // namespace

bool WantsContainmentFilter(int argc, const char* const* argv) noexcept {
  return argc == 2 && std::strcmp(argv[1], "-c") == 0;
}

int RunTool(int argc, const char* const* argv, ContainmentFilter filter) {
  if (!WantsContainmentFilter(argc, argv)) filter = nullptr;
  try {
    ItemTable table = ReadItemSets(STDIN_FILENO);
    SetWriter out(STDOUT_FILENO);
    OrderFilterPrint(table, filter, out);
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

std::string SortItemSets(std::string_view input, ContainmentFilter filter, std::size_t chunk) {
  ItemTable table = ReadItemSets(input, chunk);
  std::string out;
  SetWriter writer(out);
  OrderFilterPrint(table, filter, writer);
  return out;
}

}  // namespace itemsort
