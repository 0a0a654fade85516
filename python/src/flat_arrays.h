// Item sets as two numpy arrays (the flat form): int32 items and int64 offsets, in and out.
#pragma once

#include <itemsort/sets.h>
#include <pybind11/numpy.h>

#include <cstdint>
#include <vector>

namespace itemsort::python {

/// The arrays a flat-form call reads: the caller's own when they are already
/// 1-D, C-contiguous int32 items and int64 offsets, else checked copies.
struct FlatArrays {
  pybind11::array_t<std::int32_t> items;
  pybind11::array_t<std::int64_t> offsets;

  SetsView view() const noexcept {
    return {{items.data(), static_cast<std::size_t>(items.size())},
            {offsets.data(), static_cast<std::size_t>(offsets.size())}};
  }
};

/// `items` and `offsets` as arrays: anything numpy.asarray takes, of integer
/// (or bool) dtype and one dimension. Raises TypeError for another dtype,
/// OverflowError for an item outside the 32-bit signed range or an offset
/// outside the 64-bit one, ValueError for an array that is not 1-D. The
/// offsets' own rules are checked by the call itself (ValueError).
FlatArrays ReadFlatArrays(pybind11::handle items, pybind11::handle offsets);

/// A vector as a numpy array that owns it, without a copy.
template <class T>
pybind11::array_t<T> OwningArray(std::vector<T>&& values) {
  auto* held = new std::vector<T>(std::move(values));
  const pybind11::capsule owner(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return pybind11::array_t<T>(static_cast<pybind11::ssize_t>(held->size()), held->data(), owner);
}

/// Sets as the pair (items, offsets) of numpy arrays.
pybind11::tuple FlatTuple(ItemSets&& sets);

}  // namespace itemsort::python
