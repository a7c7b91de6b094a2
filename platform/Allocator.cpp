#include "platform/Allocator.h"

#include <cstdlib>  // defines __GLIBC__ on the C library that has the calls below
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pennik::Allocator {

void tuneForIdle() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 4);
#endif
}

void releaseFree() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace pennik::Allocator
