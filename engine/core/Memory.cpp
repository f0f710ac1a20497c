#include "engine/core/Memory.h"

#include <malloc.h>

// Present only when a sanitizer runtime is linked in.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace bt::Memory {

size_t LiveHeapBytes() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
#ifdef __EMSCRIPTEN__
  // The browser's C library has the older call, with int fields: enough for
  // a 32-bit heap.
  struct mallinfo mi = mallinfo();
  return (size_t)(unsigned)mi.uordblks + (size_t)(unsigned)mi.hblkhd;
#else
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
#endif
}

}  // namespace bt::Memory
