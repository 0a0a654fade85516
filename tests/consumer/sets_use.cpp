// Uses itemsort::sets as a user would: the order, the maximal sets and their positions.
#include <itemsort/sets.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

bool SetsWork() {
  // {3 1}, {2}, {1 3 2}, {}, {1 3}: unsorted items, an empty set, a repeat of the first.
  const std::vector<std::int32_t> items{3, 1, 2, 1, 3, 2, 1, 3};
  const std::vector<std::int64_t> offsets{0, 2, 3, 6, 6, 8};
  const itemsort::SetsView sets{items, offsets};
  const auto order = itemsort::SortedPositions(sets, 2);
  const auto kept = itemsort::MaximalPositions(sets);
  const auto maximal = itemsort::MaximalSets(sets);
  bool threw = false;
  try {
    const std::vector<std::int64_t> bad{0, 9};
    (void)itemsort::SortedSets({items, bad});
  } catch (const std::invalid_argument&) {
    threw = true;
  }
  return order == std::vector<std::int64_t>{2, 0, 4, 1, 3} &&
         kept == std::vector<std::int64_t>{2} && maximal.size() == 1 &&
         maximal.items == std::vector<std::int32_t>{1, 2, 3} && threw;
}
