// Raising a Python exception of a given type from the module's C++ code.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace itemsort::python {

/// Sets the Python error `type` with `message` and unwinds to pybind11, which
/// hands it to the caller as that exception.
[[noreturn]] inline void Raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw pybind11::error_already_set();
}

}  // namespace itemsort::python
