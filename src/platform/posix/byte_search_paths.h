// Internal to the POSIX backend: the vector paths of findEitherByte, named
// so that a test can hold each against a plain loop whichever the processor
// picks. AVX2 only where the processor has it.
#ifndef TABULO_PLATFORM_POSIX_BYTE_SEARCH_PATHS_H_
#define TABULO_PLATFORM_POSIX_BYTE_SEARCH_PATHS_H_

#include <cstddef>

namespace tabulo::platform {

#if defined(__x86_64__) || defined(__SSE2__)
const char* findEitherAvx2(const char* begin, size_t count, char first, char second);
const char* findEitherSse2(const char* begin, size_t count, char first, char second);
const char* findByteOrHighAvx2(const char* begin, size_t count, char value);
const char* findByteOrHighSse2(const char* begin, size_t count, char value);
bool processorHasAvx2();
#endif

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_POSIX_BYTE_SEARCH_PATHS_H_
