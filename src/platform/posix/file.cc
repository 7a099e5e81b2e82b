// POSIX file reading: the UTF-16 path is converted to the narrow charset.
#include "platform/file.h"
#include "platform/read_failure_seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/code_page.h"

namespace tabulo::platform {

// Holds one descriptor in handle_, which open() sets and close() resets to -1. read() advances the
// descriptor's own position and records errors in failed_, while readAt() touches neither and
// reports through its own flag, so the two can be mixed. With no file open, both return 0.
ReadFile::~ReadFile() { close(); }

bool ReadFile::open(const char16_t* path, size_t length) {
  close();
  failed_ = false;
  if (length == 0) return false;
  for (size_t i = 0; i < length; ++i) {
    // An embedded zero would end the path early at c_str() and open a different file.
    if (path[i] == 0) return false;
  }
  // The first call only counts, the second fills: in UTF-8 the 4 units of "café" need 5 bytes.
  std::string narrow(wideToNarrow(path, length, nullptr, 0), '\0');
  wideToNarrow(path, length, narrow.data(), narrow.size());
  // Opened without blocking (a FIFO would wait for a writer), then kept only
  // when it is a regular file: a device or a pipe may never end.
  int fd;
  do {
    fd = ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

// A result of 0 means end of file, no open file or an error; only an error sets failed_, which
// stays set until open() or rewind().
size_t ReadFile::read(char* out, size_t capacity) {
  if (handle_ < 0 || capacity == 0) return 0;
  bool fail = false;
  capacity = allowedReadSize(capacity, &fail);
  if (fail) {
    failed_ = true;
    return 0;
  }
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), out, capacity);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    failed_ = true;
    return 0;
  }
}

size_t ReadFile::readAt(uint64_t offset, char* out, size_t capacity, bool* failed) const {
  *failed = false;
  if (handle_ < 0) return 0;
  size_t done = 0;
  while (done < capacity) {
    bool fail = false;
    const size_t ask = allowedReadSize(capacity - done, &fail);
    if (fail || offset + done > static_cast<uint64_t>(INT64_MAX)) {
      *failed = true;
      return 0;
    }
    const ssize_t got =
        ::pread(static_cast<int>(handle_), out + done, ask, static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got == 0) {
      // End of file is no failure: 100 bytes asked at offset 950 of a 1000-byte file return 50.
      break;
    } else if (errno != EINTR) {
      *failed = true;
      return 0;
    }
  }
  return done;
}

uint64_t ReadFile::sizeHint() const {
  struct stat info;
  if (handle_ < 0 || fstat(static_cast<int>(handle_), &info) != 0) return 0;
  return S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
}

bool ReadFile::rewind() {
  if (handle_ < 0 || ::lseek(static_cast<int>(handle_), 0, SEEK_SET) != 0) return false;
  failed_ = false;
  return true;
}

void ReadFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  // With -1 here, a repeated close() cannot close a descriptor number since reused elsewhere.
  handle_ = -1;
}

}  // namespace tabulo::platform
