// Makes the Nth allocation through operator new, the platform's string
// buffers or its large blocks fail with std::bad_alloc, in any thread, once
// armed. The replacement operators live in allocation_failure.cc, which only
// the unit test program links.
#ifndef TABULO_TESTS_SUPPORT_ALLOCATION_FAILURE_H_
#define TABULO_TESTS_SUPPORT_ALLOCATION_FAILURE_H_

#include <cstdint>

namespace tabulo::testing {

// The `nth` allocation from now on fails (1 is the next one); 0 disarms.
void failAllocation(int64_t nth);
// True when an armed failure has been raised since the last arming.
bool allocationFailed();

}  // namespace tabulo::testing

#endif  // TABULO_TESTS_SUPPORT_ALLOCATION_FAILURE_H_
