#include <gtest/gtest.h>

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/Allocator.h"

namespace pennik {
namespace {

// The sanitizers bring allocators of their own, which these settings do not reach.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A block the size of a small capture gets a mapping of its own, and so goes
// back to the system when freed, even after a larger one was freed (which
// would raise the allocator's own threshold above it).
TEST(Allocator, CaptureSizedBlocksAreMappedOnTheirOwnAfterTuning) {
    Allocator::tuneForIdle();
    std::free(std::malloc(8u << 20));
    const std::size_t before = mallinfo2().hblks;
    void* block = std::malloc(300u << 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, before + 1);
    std::free(block);
    EXPECT_EQ(mallinfo2().hblks, before);
    Allocator::releaseFree();  // and trimming is safe at any time
}
#endif

}  // namespace
}  // namespace pennik
