// Reading a table file as batches of whole lines.
//
// BatchReader reads the file in large blocks and hands it out as LineBatches:
// runs of whole lines of about one block each, so that batches can be parsed
// independently (and by different threads). A LineBatch then yields its
// lines as views of raw bytes. Together they apply the rules of a text-mode
// read of a table file:
//  - a line ends at LF; a CR directly before that LF is not part of it (any
//    other CR is an ordinary byte, also one at the very end of the file);
//  - a byte 0x1A ends the file: nothing from it on is read;
//  - a line end as the last bytes of the file does not start one more,
//    empty, line; an unterminated tail, however, is a line;
//  - when the narrow charset is UTF-8, a leading byte-order mark EF BB BF is
//    the encoding's signature and is skipped;
//  - a read error ends the file at that point, like the end of the file;
//  - lines have no length limit: a batch grows to hold the longest one.
//
// Thread safety: none. A reader belongs to one thread; a batch may be passed
// to another thread and read there while nobody else touches it.
#ifndef TABULO_ENGINE_LINE_BATCHES_H_
#define TABULO_ENGINE_LINE_BATCHES_H_

#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace tabulo {

class LineBatch {
 public:
  // At least this many readable bytes follow every line handed out, so that
  // word-wise readers may run past a line's end.
  static constexpr size_t kPadding = 16;

  // Sets *line to the next line of the batch, without its line end, and
  // returns true; the view stays valid while the batch is not refilled.
  // Returns false when the batch has no line left.
  bool nextLine(std::string_view* line);
  // The bytes of whole lines the batch holds, line ends included.
  size_t size() const { return size_; }

 private:
  friend class BatchReader;

  std::vector<char> bytes_;  // size_ bytes of lines, then kPadding spare ones
  size_t size_ = 0;
  size_t next_ = 0;  // start of the next line
};

class BatchReader {
 public:
  // `file` must be open and outlive the reader; the reader does not own it.
  // A set `stopRequested` ends the reading before the next block, so one
  // long line never holds a stop for longer than one read.
  explicit BatchReader(platform::ReadFile* file, size_t blockBytes = size_t{1} << 20,
                       const std::atomic<bool>* stopRequested = nullptr);
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  // Refills *batch with the next whole lines and returns true; returns false
  // when the file holds no more lines.
  bool next(LineBatch* batch);

 private:
  // Reads one more block into `bytes` behind its first `size` bytes; returns
  // the number of bytes added, 0 at the end of the file.
  size_t readBlock(std::vector<char>* bytes, size_t size);

  platform::ReadFile* file_;
  const std::atomic<bool>* stopRequested_;
  size_t blockBytes_;
  std::vector<char> carry_;  // the start of a line that the last batch cut off
  bool endOfFile_ = false;
  bool atStart_ = true;  // the byte-order mark is still to be checked
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_LINE_BATCHES_H_
