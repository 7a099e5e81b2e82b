// Windows string buffers: real BSTRs from oleaut32.
#include "platform/string_buffer.h"
#include "platform/allocation_seam.h"

#include <windows.h>
#include <oleauto.h>

#include <new>

namespace tabulo::platform {

// `count` is in UTF-16 units without the terminator, which the system adds. With a null source the
// units are left uninitialised for the caller to fill. The result is released with
// freeStringBuffer.
char16_t* allocStringBuffer(const char16_t* source, uint32_t count) {
  if (count > kMaxStringBufferUnits || allocationFailsForTest()) throw std::bad_alloc();
  BSTR result = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(source), count);
  if (result == nullptr) throw std::bad_alloc();
  return reinterpret_cast<char16_t*>(result);
}

void reallocStringBuffer(char16_t** buffer, const char16_t* source,
                         uint32_t count) {
  if (count > kMaxStringBufferUnits || allocationFailsForTest()) throw std::bad_alloc();
  // The system call may move the string, so it works on a local copy of the pointer, and *buffer
  // changes only after success.
  BSTR b = reinterpret_cast<BSTR>(*buffer);
  // On failure the old string is left as it was.
  if (SysReAllocStringLen(&b, reinterpret_cast<const OLECHAR*>(source), count) == FALSE) {
    throw std::bad_alloc();
  }
  *buffer = reinterpret_cast<char16_t*>(b);
}

// Null is allowed and does nothing.
void freeStringBuffer(char16_t* buffer) {
  SysFreeString(reinterpret_cast<BSTR>(buffer));
}

// Read from the length stored before the text, so zero units inside count too; null gives 0.
uint32_t stringBufferLength(const char16_t* buffer) {
  return SysStringLen(reinterpret_cast<BSTR>(const_cast<char16_t*>(buffer)));
}

}  // namespace tabulo::platform
