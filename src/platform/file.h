// Reading files.
//
// A ReadFile is opened for reading while other readers and writers may share
// the file, and reads in blocks of the caller's size. Paths are UTF-16: on
// Windows they are passed as UTF-16, on POSIX converted to the narrow charset.
#ifndef TABULO_PLATFORM_FILE_H_
#define TABULO_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>

namespace tabulo::platform {

class ReadFile {
 public:
  ReadFile() = default;
  ~ReadFile();
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  // Opens `path` (`length` units, not zero-terminated). An empty path or a
  // path with a zero unit never opens, and neither does anything but a
  // regular (disk) file: opening never blocks, and every file opened ends.
  bool open(const char16_t* path, size_t length);
  // Reads up to `capacity` bytes. Returns the number read; 0 at the end of
  // the file or on a read error (then failed() is true).
  size_t read(char* out, size_t capacity);
  // Reads up to `capacity` bytes from byte `offset` of the file, whatever
  // read() has read so far, and leaves read()'s position alone where the
  // system keeps them apart (POSIX; on Windows it moves it). Returns the
  // number read, fewer than `capacity` only at the end of the file (0 from
  // the end on); sets *failed and returns 0 on a read error. Safe on several threads at once, while
  // read() and rewind() are not called.
  size_t readAt(uint64_t offset, char* out, size_t capacity, bool* failed) const;
  // The file's size in bytes when known, else 0 (a hint for buffers only).
  uint64_t sizeHint() const;
  // Goes back to the file's first byte, so that it can be read again from
  // the start; clears failed(). Returns false when the file cannot go back.
  bool rewind();
  bool failed() const { return failed_; }
  void close();

 private:
  intptr_t handle_ = -1;
  bool failed_ = false;
};

// Test builds only: after `bytes` more bytes have been read (by any file),
// every read fails as a broken disk would; a negative value turns it off.
void failReadsAfter(int64_t bytes);
// Test builds only: every read returns at most `bytes` bytes, as a pipe or a
// network file system may; 0 turns it off.
void limitReadPieces(size_t bytes);

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_FILE_H_
