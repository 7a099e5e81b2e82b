// Windows file reading: UTF-16 paths, shared with other readers and writers.
#include "platform/file.h"
#include "platform/read_failure_seam.h"

#include <windows.h>

#include <vector>

namespace tabulo::platform {

// Reads one disk file through a Win32 handle kept in handle_, where -1 means nothing is open.
// read() goes on from the file pointer and records errors in failed_, which stays set until the
// next open() or a successful rewind(). readAt() takes its own offset and reports errors only
// through its out parameter.
ReadFile::~ReadFile() { close(); }

bool ReadFile::open(const char16_t* path, size_t length) {
  close();
  failed_ = false;
  if (length == 0) return false;
  std::vector<wchar_t> name(length + 1, 0);
  for (size_t i = 0; i < length; ++i) {
    // CreateFileW stops at the first null, so a path with one inside would name a different,
    // shorter file.
    if (path[i] == 0) return false;
    name[i] = static_cast<wchar_t>(path[i]);
  }
  HANDLE handle = CreateFileW(name.data(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Only disk files: a pipe, a console or a device may never end.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(handle);
  return true;
}

size_t ReadFile::read(char* out, size_t capacity) {
  if (handle_ == -1 || capacity == 0) return 0;
  bool fail = false;
  capacity = allowedReadSize(capacity, &fail);
  if (fail) {
    failed_ = true;
    return 0;
  }
  // The system call takes a 32-bit count: a capacity of 0x100000000 cast directly would ask for 0
  // bytes and look like the end of the file.
  const DWORD ask = capacity > 0x40000000u ? 0x40000000u : static_cast<DWORD>(capacity);
  DWORD got = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), out, ask, &got, nullptr)) {
    failed_ = true;
    return 0;
  }
  return got;
}

size_t ReadFile::readAt(uint64_t offset, char* out, size_t capacity, bool* failed) const {
  *failed = false;
  if (handle_ == -1) return 0;
  // On a handle opened for synchronous reading, a read given an offset
  // reads there (and moves the file pointer); the system takes such reads
  // one at a time.
  size_t done = 0;
  while (done < capacity) {
    bool fail = false;
    size_t ask = allowedReadSize(capacity - done, &fail);
    if (fail) {
      *failed = true;
      // Bytes from earlier rounds of the loop are not reported once a later one fails.
      return 0;
    }
    if (ask > 0x40000000u) ask = 0x40000000u;
    OVERLAPPED at = {};
    const uint64_t position = offset + done;
    // Position 0x100000010, for example, splits into Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), out + done, static_cast<DWORD>(ask), &got,
                    &at)) {
      // With an explicit offset, a read starting at or past the end fails with this code instead
      // of succeeding with 0 bytes.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      *failed = true;
      return 0;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

uint64_t ReadFile::sizeHint() const {
  LARGE_INTEGER size;
  // A result of 0 can mean an empty file, no open file or a failed query.
  if (handle_ == -1 || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

bool ReadFile::rewind() {
  LARGE_INTEGER start;
  start.QuadPart = 0;
  if (handle_ == -1 || !SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), start, nullptr, FILE_BEGIN)) {
    return false;
  }
  failed_ = false;
  return true;
}

void ReadFile::close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  // Lets close() run again, as the destructor does, without closing the handle twice.
  handle_ = -1;
}

}  // namespace tabulo::platform
