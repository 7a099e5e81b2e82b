// Windows string buffers: real BSTRs from oleaut32.
#include "platform/string_buffer.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdlib>

namespace tabulo::platform {

char16_t* allocStringBuffer(const char16_t* source, uint32_t count) {
  BSTR result = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(source), count);
  if (result == nullptr) std::abort();
  return reinterpret_cast<char16_t*>(result);
}

void reallocStringBuffer(char16_t** buffer, const char16_t* source,
                         uint32_t count) {
  BSTR b = reinterpret_cast<BSTR>(*buffer);
  if (SysReAllocStringLen(&b, reinterpret_cast<const OLECHAR*>(source), count) == FALSE) {
    std::abort();
  }
  *buffer = reinterpret_cast<char16_t*>(b);
}

void freeStringBuffer(char16_t* buffer) {
  SysFreeString(reinterpret_cast<BSTR>(buffer));
}

uint32_t stringBufferLength(const char16_t* buffer) {
  return SysStringLen(reinterpret_cast<BSTR>(const_cast<char16_t*>(buffer)));
}

}  // namespace tabulo::platform
