// check_output: reads the tool's output on standard input and checks what it promises, in
// one pass over any size: every line printed as its items each followed by one blank, the
// items ascending, the lines in the tool's order, and with -c no line contained in an
// earlier one (and no line repeated). Prints the counts; exit status 1 on the first breach.
//
// Usage: check_output [-c] < output
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/item_set.h"

namespace {

using itemsort::Item;
using itemsort::ItemSpan;

[[noreturn]] void Breach(std::uint64_t line, const char* what) {
  std::fprintf(stderr, "check_output: line %llu: %s\n", static_cast<unsigned long long>(line + 1),
               what);
  std::exit(1);
}

/// The items of one printed line, or a breach when it is not exactly as the tool prints.
void ReadLine(std::string_view text, std::uint64_t line, std::vector<Item>& items) {
  items.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    Item value = 0;
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc{} || next == end || *next != ' ') Breach(line, "not an item and its blank");
    // Canonical text only: no plus sign, no leading zeros, no "-0".
    char again[16];
    const auto written = std::to_chars(again, again + sizeof again, value).ptr;
    if (std::string_view(again, static_cast<std::size_t>(written - again)) !=
        std::string_view(p, static_cast<std::size_t>(next - p))) {
      Breach(line, "item not in its shortest form");
    }
    items.push_back(value);
    p = next + 1;
  }
}

/// The lines checked so far under -c, with an index from each item to the lines holding it.
class Kept {
 public:
  /// Whether one of the first `bound` lines holds every item of `set`: only the lines that
  /// hold its rarest item can, so only those are tested, each first by a signature.
  bool Contains(ItemSpan set, std::uint32_t bound) const {
    if (set.empty()) return !offsets_.empty();
    const std::uint64_t sig = Signature(set);
    const std::vector<std::uint32_t>* fewest = nullptr;
    for (Item x : set) {
      const auto it = lines_with_.find(x);
      if (it == lines_with_.end()) return false;
      if (!fewest || it->second.size() < fewest->size()) fewest = &it->second;
    }
    for (std::uint32_t k : *fewest) {
      if (k >= bound) break;  // lists are in line order
      if (sig & ~signatures_[k]) continue;
      const ItemSpan earlier(items_.data() + offsets_[k], offsets_[k + 1] - offsets_[k]);
      if (std::includes(earlier.begin(), earlier.end(), set.begin(), set.end())) return true;
    }
    return false;
  }

  void Add(ItemSpan set) {
    if (offsets_.empty()) offsets_.push_back(0);
    const auto id = static_cast<std::uint32_t>(offsets_.size() - 1);
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (i == 0 || set[i] != set[i - 1]) lines_with_[set[i]].push_back(id);
    }
    items_.insert(items_.end(), set.begin(), set.end());
    offsets_.push_back(items_.size());
    signatures_.push_back(Signature(set));
  }

  std::uint32_t size() const {
    return offsets_.empty() ? 0 : static_cast<std::uint32_t>(offsets_.size() - 1);
  }

 private:
  static std::uint64_t Signature(ItemSpan set) {
    std::uint64_t sig = 0;
    for (Item x : set)
      sig |= std::uint64_t{1} << (static_cast<std::uint32_t>(x) * 2654435761u >> 26);
    return sig;
  }

  std::vector<Item> items_;
  std::vector<std::uint64_t> offsets_;
  std::unordered_map<Item, std::vector<std::uint32_t>> lines_with_;
  std::vector<std::uint64_t> signatures_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool filtered = argc == 2 && std::strcmp(argv[1], "-c") == 0;
  std::string carry;
  std::vector<char> block(std::size_t{1} << 22);
  std::vector<Item> items, previous;
  Kept kept;
  std::uint32_t larger = 0;  // lines longer than the current one
  std::uint64_t lines = 0, total_items = 0;

  const auto check = [&](std::string_view text) {
    ReadLine(text, lines, items);
    if (!std::is_sorted(items.begin(), items.end())) Breach(lines, "items not ascending");
    // Under -c the order is strict: identical lines would be a set contained in an earlier.
    if (lines > 0 && (itemsort::Precedes(items, previous) ||
                      (filtered && !itemsort::Precedes(previous, items)))) {
      Breach(lines, "line out of order");
    }
    if (filtered) {
      // A repeated item does not count twice: {5, 5} lies in {5, 6}. std::includes counts
      // copies, so the check runs on the distinct items.
      std::vector<Item> distinct(items);
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      // The containment test also needs no more items than the container, which holds for
      // every earlier line since the order puts larger sets first.
      // A line without repeated items can lie only in a larger line (an equal one would be
      // a repeat, caught above), so only the lines before its size are searched.
      if (lines == 0 || items.size() != previous.size()) larger = kept.size();
      const bool repeats = distinct.size() != items.size();
      if (kept.Contains(distinct, repeats ? kept.size() : larger)) {
        Breach(lines, "line contained in an earlier one");
      }
      kept.Add(items);
    }
    total_items += items.size();
    previous.swap(items);
    ++lines;
  };

  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block.data(), block.size());
    if (n < 0) {
      std::perror("check_output: read");
      return 2;
    }
    if (n == 0) break;
    std::string_view rest(block.data(), static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos;) {
      if (carry.empty()) {
        check(rest.substr(0, nl));
      } else {
        carry.append(rest.substr(0, nl));
        check(carry);
        carry.clear();
      }
      rest.remove_prefix(nl + 1);
    }
    carry.append(rest);
  }
  if (!carry.empty()) Breach(lines, "last line without its newline");
  std::printf("%llu lines, %llu items: ascending, in order%s\n",
              static_cast<unsigned long long>(lines), static_cast<unsigned long long>(total_items),
              filtered ? ", none contained in an earlier line" : "");
  return 0;
}
