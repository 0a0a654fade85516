// Python item sets as nested iterables: each item checked through __index__, with the set's
// position in every error; lists of lists built back directly.
#include "nested_sets.h"

#include <pybind11/numpy.h>

#include <climits>
#include <string>

#include "raise.h"

namespace itemsort::python {
namespace py = pybind11;
namespace {

std::string TypeName(PyObject* x) { return Py_TYPE(x)->tp_name; }

std::string Repr(PyObject* x) {
  const py::str text = py::repr(py::handle(x));
  std::string s = text;
  return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

[[noreturn]] void OutOfRange(std::size_t set, const std::string& item) {
  Raise(PyExc_OverflowError, "set " + std::to_string(set) + ": item " + item +
                                 " is outside the 32-bit signed range [-2**31, 2**31 - 1]");
}

// One item: an int (bool included) or anything with __index__ (numpy integers).
std::int32_t ReadItem(PyObject* x, std::size_t set) {
  long long value;
  int overflow = 0;
  if (PyLong_Check(x)) {
    value = PyLong_AsLongLongAndOverflow(x, &overflow);
  } else {
    PyObject* index = PyNumber_Index(x);
    if (!index) {
      PyErr_Clear();
      Raise(PyExc_TypeError, "set " + std::to_string(set) + ": item " + Repr(x) + " of type " +
                                 TypeName(x) + " is not an integer");
    }
    value = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
  }
  if (overflow != 0 || value < INT32_MIN || value > INT32_MAX) OutOfRange(set, Repr(x));
  return static_cast<std::int32_t>(value);
}

template <class T>
void AppendArray(const py::array& a, std::size_t set, ItemSets& out) {
  const auto values = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(a);
  const T* data = values.data();
  for (py::ssize_t k = 0; k < values.size(); ++k) {
    const T v = data[k];
    if constexpr (std::is_signed_v<T>) {
      if (v < INT32_MIN || v > INT32_MAX) OutOfRange(set, std::to_string(v));
    } else {
      if (v > static_cast<T>(INT32_MAX)) OutOfRange(set, std::to_string(v));
    }
    out.items.push_back(static_cast<std::int32_t>(v));
  }
}

// A numpy array as one set, without a Python object per item; false for other arrays.
bool AppendNumpySet(PyObject* s, std::size_t set, ItemSets& out) {
  if (!py::isinstance<py::array>(s)) return false;
  const auto a = py::reinterpret_borrow<py::array>(s);
  const char kind = a.dtype().kind();
  if (a.ndim() != 1) {
    Raise(PyExc_TypeError, "set " + std::to_string(set) + ": a numpy array of " +
                               std::to_string(a.ndim()) + " dimensions is not one set");
  }
  if (kind == 'i' || kind == 'b') {
    AppendArray<std::int64_t>(a, set, out);
  } else if (kind == 'u') {
    AppendArray<std::uint64_t>(a, set, out);
  } else {
    Raise(PyExc_TypeError, "set " + std::to_string(set) + ": a numpy array of dtype " +
                               std::string(py::str(a.dtype())) + " does not hold integers");
  }
  return true;
}

void AppendSet(PyObject* s, std::size_t set, ItemSets& out) {
  if (AppendNumpySet(s, set, out)) return;
  if (PyList_Check(s) || PyTuple_Check(s)) {
    // The size is read again and each item held: an item's __index__ may change the list.
    for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(s); ++k) {
      const auto x = py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(s, k));
      out.items.push_back(ReadItem(x.ptr(), set));
    }
    return;
  }
  const py::object it = py::reinterpret_steal<py::object>(PyObject_GetIter(s));
  if (!it) {
    PyErr_Clear();
    Raise(PyExc_TypeError,
          "set " + std::to_string(set) + " of type " + TypeName(s) + " is not an iterable of ints");
  }
  while (PyObject* x = PyIter_Next(it.ptr())) {
    const py::object hold = py::reinterpret_steal<py::object>(x);
    out.items.push_back(ReadItem(x, set));
  }
  if (PyErr_Occurred()) throw py::error_already_set();
}

}  // namespace

ItemSets ReadNestedSets(py::handle sets) {
  ItemSets out;
  if (PyList_Check(sets.ptr()))
    out.offsets.reserve(static_cast<std::size_t>(PyList_GET_SIZE(sets.ptr())) + 1);
  std::size_t position = 0;
  for (const py::handle s : sets) {  // raises TypeError when `sets` is not iterable
    AppendSet(s.ptr(), position++, out);
    out.offsets.push_back(static_cast<std::int64_t>(out.items.size()));
  }
  return out;
}

// Holds the cyclic garbage collector off while many lists are made: lists of ints make no
// cycles, and each collection pass would walk every list made so far.
class NoCollections {
 public:
  NoCollections() : was_on_(PyGC_Disable()) {}
  ~NoCollections() {
    if (was_on_) PyGC_Enable();
  }
  NoCollections(const NoCollections&) = delete;
  NoCollections& operator=(const NoCollections&) = delete;

 private:
  int was_on_;
};

py::list NestedList(const ItemSets& flat) {
  const NoCollections hold;
  py::list sets(flat.size());
  for (std::size_t i = 0; i < flat.size(); ++i) {
    const auto set = flat[i];
    PyObject* items = PyList_New(static_cast<Py_ssize_t>(set.size()));
    if (!items) throw py::error_already_set();
    for (std::size_t k = 0; k < set.size(); ++k) {
      PyList_SET_ITEM(items, static_cast<Py_ssize_t>(k), PyLong_FromLong(set[k]));
    }
    PyList_SET_ITEM(sets.ptr(), static_cast<Py_ssize_t>(i), items);
  }
  return sets;
}

py::list IntList(std::span<const std::int64_t> values) {
  py::list out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), PyLong_FromLongLong(values[i]));
  }
  return out;
}

}  // namespace itemsort::python
