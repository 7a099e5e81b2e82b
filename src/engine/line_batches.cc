#include "engine/line_batches.h"

#include <cstring>

#include "platform/code_page.h"

namespace tabulo {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = 0x1A;  // Ctrl-Z
constexpr char kUtf8Signature[] = "\xEF\xBB\xBF";

}  // namespace

bool LineBatch::nextLine(std::string_view* line) {
  if (next_ >= size_) return false;
  const char* start = bytes_.data() + next_;
  const size_t rest = size_ - next_;
  const void* feed = std::memchr(start, kLineFeed, rest);
  if (feed == nullptr) {
    // The file's unterminated tail (only the last batch has one).
    next_ = size_;
    *line = std::string_view(start, rest);
    return true;
  }
  size_t length = static_cast<size_t>(static_cast<const char*>(feed) - start);
  next_ += length + 1;
  if (length > 0 && start[length - 1] == kCarriageReturn) --length;
  *line = std::string_view(start, length);
  return true;
}

BatchReader::BatchReader(platform::ReadFile* file, size_t blockBytes,
                         const std::atomic<bool>* stopRequested)
    : file_(file), stopRequested_(stopRequested), blockBytes_(blockBytes == 0 ? 1 : blockBytes) {}

size_t BatchReader::readBlock(std::vector<char>* bytes, size_t size) {
  if (stopRequested_ != nullptr && stopRequested_->load(std::memory_order_relaxed)) {
    endOfFile_ = true;
  }
  if (endOfFile_) return 0;
  if (bytes->size() < size + blockBytes_ + LineBatch::kPadding) {
    bytes->resize(size + blockBytes_ + LineBatch::kPadding);
  }
  size_t got = file_->read(bytes->data() + size, blockBytes_);
  if (got == 0) {
    // The end of the file, or a read error, which ends the table here.
    endOfFile_ = true;
    return 0;
  }
  if (const void* stop = std::memchr(bytes->data() + size, kEndOfText, got)) {
    got = static_cast<size_t>(static_cast<const char*>(stop) - (bytes->data() + size));
    endOfFile_ = true;
  }
  return got;
}

bool BatchReader::next(LineBatch* batch) {
  std::vector<char>& bytes = batch->bytes_;
  size_t size = carry_.size();
  if (bytes.size() < size + LineBatch::kPadding) bytes.resize(size + LineBatch::kPadding);
  if (size > 0) std::memcpy(bytes.data(), carry_.data(), size);
  carry_.clear();

  if (atStart_) {
    // The mark may arrive over more than one read.
    while (size < 3) {
      const size_t got = readBlock(&bytes, size);
      if (got == 0) break;
      size += got;
    }
    atStart_ = false;
    if (size >= 3 && platform::narrowIsUtf8() &&
        std::memcmp(bytes.data(), kUtf8Signature, 3) == 0) {
      std::memmove(bytes.data(), bytes.data() + 3, size - 3);
      size -= 3;
    }
  }

  // Read until the batch holds a line end, then cut after the last one; the
  // rest starts the next batch. At the end of the file the tail is a line.
  size_t scanned = 0;
  for (;;) {
    size_t cut = size;
    while (cut > scanned && bytes[cut - 1] != kLineFeed) --cut;
    if (cut > scanned) {
      carry_.assign(bytes.begin() + cut, bytes.begin() + size);
      size = cut;
      break;
    }
    scanned = size;  // no line end yet: a long line, or the file's tail
    const size_t got = readBlock(&bytes, size);
    if (got == 0) break;
    size += got;
  }
  batch->size_ = size;
  batch->next_ = 0;
  return size > 0;
}

}  // namespace tabulo
