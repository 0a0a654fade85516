// Standard input as a source of bytes: a regular file read on several threads at once.
#pragma once

#include "read/read.h"

namespace itemsort {

/// The bytes of `fd` from its offset on. A regular file is read by up to
/// `threads` threads at once, each into its own part of a large block: one
/// thread copies from the page cache (and faults in a new block's pages) far
/// slower than the slices parse, which leaves the other threads waiting. The
/// descriptor's offset follows what was read, as after plain reads. Anything
/// else (a pipe, a terminal, one thread) is read as DescriptorSource does.
ByteSource InputSource(int fd, unsigned threads);

}  // namespace itemsort
