// Internal to the platform layer: how much a read may take under the test
// seam of file.h. Outside test builds it always allows the whole read.
#ifndef TABULO_PLATFORM_READ_FAILURE_SEAM_H_
#define TABULO_PLATFORM_READ_FAILURE_SEAM_H_

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace tabulo::platform {

// The number of bytes the next read may return; *fail when it must fail.
size_t allowedReadSize(size_t wanted, bool* fail);

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_READ_FAILURE_SEAM_H_
