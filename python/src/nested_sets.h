// Python item sets as nested iterables: read into compressed-row form, and written back.
#pragma once

#include <itemsort/sets.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>

namespace itemsort::python {

/// The sets of `sets`, any iterable of iterables of ints (lists, tuples, sets,
/// frozensets, numpy arrays of integers or bools, generators), in compressed-row
/// form. True and False are the ints 1 and 0, as everywhere in Python. Raises
/// TypeError for an item that is not an integer (anything without __index__:
/// str, float, None) or a set that is not iterable, OverflowError for an item
/// outside the 32-bit signed range; each message names the set's position.
ItemSets ReadNestedSets(pybind11::handle sets);

/// The sets of `flat`, in order, as a list of lists of ints.
pybind11::list NestedList(const ItemSets& flat);

/// The ints of `values` as a list.
pybind11::list IntList(std::span<const std::int64_t> values);

}  // namespace itemsort::python
