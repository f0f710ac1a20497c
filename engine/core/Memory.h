#pragma once
// How much heap the process holds now, for soak runs that must stay flat.
#include <cstddef>

namespace bt::Memory {

// Bytes of heap in use: from the sanitizer's allocator in sanitizer builds
// (which replaces malloc), else from the C library.
size_t LiveHeapBytes();

}  // namespace bt::Memory
