#include "MemoryReuse.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora {

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // One heap for every thread: a command's rows are read on a worker and freed on the
    // window's thread, and a heap of the worker's own would be unmapped as it empties.
    mallopt(M_ARENA_MAX, 1);
    // Fixed limits turn off the library's own adjusting of them: a result's larger blocks
    // come from the heap rather than from mappings of their own, and the heap's free top
    // is kept.
    constexpr int megabyte = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, 32 * megabyte);
    mallopt(M_TRIM_THRESHOLD, 128 * megabyte);
#endif
}

} // namespace velmora
