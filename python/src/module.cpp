// The Python module itemsort._itemsort: the library's order and filter on Python's item sets.
#include <itemsort/sets.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <utility>

#include "flat_arrays.h"
#include "nested_sets.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace itemsort::python {
namespace {

// None: the library's default; else at least 1 (the library caps large counts).
unsigned Threads(const py::object& asked) {
  // A caller's own 0 is refused further down, so 0 reaches the library only when None was given.
  if (asked.is_none()) return 0;
  // Subclasses of int pass this test, so True asks for one thread and False is refused as 0. A
  // float or a numpy integer is not an int to Python and raises TypeError.
  if (!PyLong_Check(asked.ptr())) {
    throw py::type_error("threads must be an int or None, not " +
                         std::string(Py_TYPE(asked.ptr())->tp_name));
  }
  int overflow = 0;
  // An int beyond 64 bits sets no Python error: overflow becomes -1 or 1 and n is -1. The sign of
  // overflow therefore has to be read before n is believed; otherwise 10**30 would be refused as
  // below 1.
  const long long n = PyLong_AsLongLongAndOverflow(asked.ptr(), &overflow);
  if (overflow < 0 || (overflow == 0 && n < 1)) {
    throw py::value_error("threads must be at least 1, not " + std::string(py::str(asked)));
  }
  // The cap comes before the cast because a narrowed 2**32 would become 0, the value for the
  // default. So 8 stays 8, while 70000 and 10**30 both give 65536.
  return overflow > 0 || n > (1 << 16) ? 1u << 16 : static_cast<unsigned>(n);
}

// Runs `call` on `view` with the GIL released, so that other Python threads go on.
template <class Call>
auto Released(Call call, SetsView view, unsigned threads) {
  // The destructor takes the GIL back after the result is built, and also when the call throws, so
  // the exception reaches pybind11 with the GIL held. Until then nothing here may touch a Python
  // object. The view owns no memory: whatever it points into must outlive this call.
  const py::gil_scoped_release free;
  return call(view, threads);
}

py::list SortNested(const py::object& sets, const py::object& threads) {
  // The items are copied into C++ storage while the GIL is held, and the named local keeps that
  // storage alive for the view. A bad item is reported before a bad thread count, since threads is
  // converted only on the next line.
  const ItemSets in = ReadNestedSets(sets);
  // Threads() calls into Python, which is allowed because arguments are evaluated before Released
  // gives up the GIL. The list is built after it has been taken back.
  return NestedList(Released(SortedSets, in.view(), Threads(threads)));
}
py::list MaximalNested(const py::object& sets, const py::object& threads) {
  const ItemSets in = ReadNestedSets(sets);
  return NestedList(Released(MaximalSets, in.view(), Threads(threads)));
}
py::list SortIndicesNested(const py::object& sets, const py::object& threads) {
  const ItemSets in = ReadNestedSets(sets);
  // The temporary vector of positions lives to the end of this statement, so the span IntList
  // reads from it stays valid.
  return IntList(Released(SortedPositions, in.view(), Threads(threads)));
}
py::list MaximalIndicesNested(const py::object& sets, const py::object& threads) {
  const ItemSets in = ReadNestedSets(sets);
  return IntList(Released(MaximalPositions, in.view(), Threads(threads)));
}

py::tuple SortFlat(const py::object& items, const py::object& offsets, const py::object& threads) {
  // This local holds references to the arrays, which keeps their memory alive while the GIL is
  // released, even when it is the caller's own array.
  const FlatArrays in = ReadFlatArrays(items, offsets);
  // The result is a temporary, so its two vectors are moved into the returned arrays and no items
  // are copied.
  return FlatTuple(Released(SortedSets, in.view(), Threads(threads)));
}
py::tuple MaximalFlat(const py::object& items, const py::object& offsets,
                      const py::object& threads) {
  const FlatArrays in = ReadFlatArrays(items, offsets);
  return FlatTuple(Released(MaximalSets, in.view(), Threads(threads)));
}
py::array SortIndicesFlat(const py::object& items, const py::object& offsets,
                          const py::object& threads) {
  const FlatArrays in = ReadFlatArrays(items, offsets);
  return OwningArray(Released(SortedPositions, in.view(), Threads(threads)));
}
py::array MaximalIndicesFlat(const py::object& items, const py::object& offsets,
                             const py::object& threads) {
  const FlatArrays in = ReadFlatArrays(items, offsets);
  return OwningArray(Released(MaximalPositions, in.view(), Threads(threads)));
}

// Reading iterates over Python objects throughout, so the GIL stays held. [[3, 1], [2]] gives
// items [3, 1, 2] and offsets [0, 2, 3].
py::tuple ToFlat(const py::object& sets) { return FlatTuple(ReadNestedSets(sets)); }

py::list FromFlat(const py::object& items, const py::object& offsets) {
  const FlatArrays in = ReadFlatArrays(items, offsets);
  const SetsView view = in.view();
  // The same offset rules as every call; the items are given back as they are.
  CheckOffsets(view);
  ItemSets copy;
  // ReadNestedSets appends only the end of each set, relying on the offset a new ItemSets starts
  // with. Here the first offset is pushed too, so that entry has to go first.
  copy.offsets.clear();
  // Reading the first offset needs the check above, which refuses an empty array. Offsets [2, 4,
  // 5] become [0, 2, 3], matching a copy that holds only items 2 to 4; items outside the offsets
  // are dropped.
  const std::int64_t base = view.offsets[0];
  for (std::int64_t o : view.offsets) copy.offsets.push_back(o - base);
  copy.items.assign(view.items.begin() + base, view.items.begin() + view.offsets.back());
  return NestedList(copy);
}

constexpr const char* kSetsDoc = R"(
``sets`` is any iterable of iterables of ints: lists, tuples, sets,
frozensets, numpy integer arrays, generators. Items need not be sorted and
may repeat; True and False count as 1 and 0. ``threads`` (default: the CPUs
this process may use) caps the threads of the work, during which the GIL is
released.

Raises TypeError for an item that is not an integer, OverflowError for one
outside [-2**31, 2**31 - 1], each naming the set's position.)";

constexpr const char* kFlatDoc = R"(
``items`` (int32) and ``offsets`` (int64) are the flat form: set i is
``items[offsets[i]:offsets[i + 1]]``, so n sets take n + 1 offsets. Other
integer arrays are converted after a range check; int32 and int64 arrays
are read without a copy. ``threads`` as for the nested calls; the GIL is
released during the work.

Raises ValueError for malformed offsets (none, a negative first one, one
below its predecessor, a last one past the items), TypeError for arrays
that do not hold integers, OverflowError for values outside the range.)";

// The rules text begins with a line break of its own, so the one added here leaves a blank line
// after the head.
std::string Doc(const char* head, const char* rules) { return std::string(head) + "\n" + rules; }

void Define(py::module_& m) {
  // The setting lasts as long as this object, so it must stay in scope until the last definition.
  py::options options;
  options.disable_function_signatures();  // each docstring opens with its own, in Python's terms
  const auto nested = [&](const char* name, auto fn, const char* head) {
    // Threads can be given by keyword only: sort(sets, 4) raises TypeError.
    m.def(name, fn, "sets"_a, py::kw_only(), "threads"_a = py::none(), Doc(head, kSetsDoc).c_str());
  };
  const auto flat = [&](const char* name, auto fn, const char* head) {
    // The parameters are plain objects, so pybind11 converts nothing itself and the conversions
    // and errors are those of ReadFlatArrays.
    m.def(name, fn, "items"_a, "offsets"_a, py::kw_only(), "threads"_a = py::none(),
          Doc(head, kFlatDoc).c_str());
  };
  nested("sort", SortNested,
         "sort(sets, *, threads=None) -> list[list[int]]\n\n"
         "The sets in itemsort's order, each as a list of its items ascending:\n"
         "larger sets first, sets of one size in descending lexicographic order.");
  nested("maximal", MaximalNested,
         "maximal(sets, *, threads=None) -> list[list[int]]\n\n"
         "The maximal sets in itemsort's order: every set contained in an earlier\n"
         "one is dropped, and of identical sets one copy is kept (itemsort -c).");
  nested("sort_indices", SortIndicesNested,
         "sort_indices(sets, *, threads=None) -> list[int]\n\n"
         "The input positions of the sets in the order sort() gives; identical\n"
         "sets keep their input order. [label[i] for i in sort_indices(sets)]\n"
         "carries any annotation along.");
  nested("maximal_indices", MaximalIndicesNested,
         "maximal_indices(sets, *, threads=None) -> list[int]\n\n"
         "The input positions of the sets maximal() keeps, in its order; of\n"
         "identical sets the first in the input is the one kept.");
  flat("sort_flat", SortFlat,
       "sort_flat(items, offsets, *, threads=None) -> tuple[ndarray, ndarray]\n\n"
       "sort() on the flat form: the sorted sets as (items int32, offsets int64).");
  flat("maximal_flat", MaximalFlat,
       "maximal_flat(items, offsets, *, threads=None) -> tuple[ndarray, ndarray]\n\n"
       "maximal() on the flat form: the maximal sets as (items int32, offsets int64).");
  flat("sort_indices_flat", SortIndicesFlat,
       "sort_indices_flat(items, offsets, *, threads=None) -> ndarray\n\n"
       "sort_indices() on the flat form: the positions as an int64 array.");
  flat("maximal_indices_flat", MaximalIndicesFlat,
       "maximal_indices_flat(items, offsets, *, threads=None) -> ndarray\n\n"
       "maximal_indices() on the flat form: the positions as an int64 array.");
  m.def("to_flat", ToFlat, "sets"_a,
        "to_flat(sets) -> tuple[ndarray, ndarray]\n\n"
        "The sets (any iterable of iterables of ints) in the flat form, (items\n"
        "int32, offsets int64), items as given. Raises as sort() does.");
  m.def("from_flat", FromFlat, "items"_a, "offsets"_a,
        "from_flat(items, offsets) -> list[list[int]]\n\n"
        "The sets of the flat form as a list of lists, items as given. Raises as\n"
        "sort_flat() does.");
}

}  // namespace
}  // namespace itemsort::python

// The name must match the extension's file name, since Python looks up the init function by it on
// import.
PYBIND11_MODULE(_itemsort, m) {
  m.doc() = "The compiled core of the itemsort package; use it through ``import itemsort``.";
  itemsort::python::Define(m);
}
