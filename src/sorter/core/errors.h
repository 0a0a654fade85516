// The two I/O failures the tool reports; each carries the errno of the call.
#pragma once

#include <system_error>

namespace itemsort {

struct ReadError : std::system_error {
  explicit ReadError(int err) : std::system_error(err, std::generic_category()) {}
};

struct WriteError : std::system_error {
  explicit WriteError(int err) : std::system_error(err, std::generic_category()) {}
};

}  // namespace itemsort
