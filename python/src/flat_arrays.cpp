// Item sets as two numpy arrays: the caller's arrays used as they are where they can be, every
// other integer array range-checked into a copy.
#include "flat_arrays.h"

#include <limits>
#include <string>

#include "raise.h"

namespace itemsort::python {
namespace py = pybind11;
namespace {

// The index and value of the first element of `a` outside [low, high], as text; empty if none.
template <class S, class T>
std::string FirstOutside(const py::array& a, T low, T high) {
  const auto values = py::array_t<S, py::array::c_style | py::array::forcecast>::ensure(a);
  for (py::ssize_t k = 0; k < values.size(); ++k) {
    const S v = values.data()[k];
    const bool below = std::is_signed_v<S> && static_cast<std::int64_t>(v) < low;
    const bool above =
        v > static_cast<S>(0) && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(high);
    if (below || above) return "[" + std::to_string(k) + "] = " + std::to_string(v);
  }
  return "";
}

template <class T>
py::array_t<T> ReadArray(py::handle given, const char* name) {
  const py::array a = py::array::ensure(given);
  if (!a) throw py::error_already_set();
  if (a.ndim() != 1) {
    Raise(PyExc_ValueError,
          std::string(name) + " must be 1-D, not " + std::to_string(a.ndim()) + "-D");
  }
  if (a.size() == 0) return py::array_t<T>(0);  // [] comes as float64, and holds no values
  const char kind = a.dtype().kind();
  if (kind != 'i' && kind != 'u' && kind != 'b') {
    Raise(PyExc_TypeError,
          std::string(name) + " must hold integers, not dtype " + std::string(py::str(a.dtype())));
  }
  constexpr T low = std::numeric_limits<T>::min(), high = std::numeric_limits<T>::max();
  const auto size = static_cast<std::size_t>(a.itemsize());
  const bool fits = size < sizeof(T) || (size == sizeof(T) && kind != 'u');
  const std::string bad = fits          ? std::string()
                          : kind == 'u' ? FirstOutside<std::uint64_t>(a, low, high)
                                        : FirstOutside<std::int64_t>(a, low, high);
  if (!bad.empty()) {
    Raise(PyExc_OverflowError, std::string(name) + bad + " is outside the " +
                                   std::to_string(8 * sizeof(T)) + "-bit signed range");
  }
  return py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(a);
}

}  // namespace

FlatArrays ReadFlatArrays(py::handle items, py::handle offsets) {
  return {ReadArray<std::int32_t>(items, "items"), ReadArray<std::int64_t>(offsets, "offsets")};
}

py::tuple FlatTuple(ItemSets&& sets) {
  return py::make_tuple(OwningArray(std::move(sets.items)), OwningArray(std::move(sets.offsets)));
}

}  // namespace itemsort::python
