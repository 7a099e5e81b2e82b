// The allocation-failure seam of the platform's own allocators: string
// buffers (string_buffer.h) and large blocks (large_block.h). Test builds
// (TABULO_TEST_SEAMS) let a test fail any of those allocations, as memory
// running out would; the backends ask before each one.
#ifndef TABULO_PLATFORM_ALLOCATION_SEAM_H_
#define TABULO_PLATFORM_ALLOCATION_SEAM_H_

namespace tabulo::platform {

// Test builds only: `hook`, when set, is asked before every string buffer
// and large block allocation, in any thread, and fails it (std::bad_alloc)
// by returning true; null removes it. A test program shares one countdown
// between these and operator new this way.
void setAllocationFailureHook(bool (*hook)());

// Internal to the backends: whether the test seam fails this allocation;
// always false outside test builds.
bool allocationFailsForTest();

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_ALLOCATION_SEAM_H_
