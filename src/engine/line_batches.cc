#include "engine/line_batches.h"

#include <bit>
#include <cstring>

#include "platform/byte_search.h"

namespace tabulo {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = 0x1A;  // Ctrl-Z
constexpr unsigned char kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr unsigned char kUtf16LittleMark[] = {0xFF, 0xFE};
constexpr unsigned char kUtf16BigMark[] = {0xFE, 0xFF};

// The index of the first unit of value `ascii` (below 0x80) among `count`
// units, or `count`.
size_t findUnit(const char16_t* units, size_t count, char ascii) {
  if constexpr (std::endian::native == std::endian::little) {
    // The unit's low byte comes first: look for the value's byte with the
    // library's fast search and keep the one that starts a unit and has a
    // zero high byte.
    const char* bytes = reinterpret_cast<const char*>(units);
    const size_t byteCount = count * sizeof(char16_t);
    size_t from = 0;
    while (from < byteCount) {
      const char* hit = platform::findByte(bytes + from, byteCount - from, ascii);
      if (hit == nullptr) break;
      const size_t at = static_cast<size_t>(hit - bytes);
      if (at % 2 == 0 && bytes[at + 1] == 0) return at / 2;
      from = at + 1;
    }
    return count;
  } else {
    size_t i = 0;
    while (i < count && units[i] != static_cast<char16_t>(ascii)) ++i;
    return i;
  }
}

}  // namespace

bool LineBatch::nextLine(std::string_view* line) {
  if (next_ >= size_) return false;
  const char* start = bytes_.data() + next_;
  const size_t rest = size_ - next_;
  const char* feed = platform::findByte(start, rest, kLineFeed);
  if (feed == nullptr) {
    // The file's unterminated tail (only the last batch has one).
    next_ = size_;
    *line = std::string_view(start, rest);
    return true;
  }
  size_t length = static_cast<size_t>(feed - start);
  next_ += length + 1;
  if (length > 0 && start[length - 1] == kCarriageReturn) --length;
  *line = std::string_view(start, length);
  return true;
}

bool LineBatch::nextLine(std::u16string_view* line) {
  if (next_ >= size_) return false;
  const char16_t* start = units_.data() + next_;
  const size_t rest = size_ - next_;
  size_t length = findUnit(start, rest, kLineFeed);
  if (length == rest) {
    next_ = size_;
    *line = std::u16string_view(start, rest);
    return true;
  }
  next_ += length + 1;
  if (length > 0 && start[length - 1] == u'\r') --length;
  *line = std::u16string_view(start, length);
  return true;
}

BatchReader::BatchReader(platform::ReadFile* file, size_t blockBytes,
                         const std::atomic<bool>* stopRequested)
    : file_(file), stopRequested_(stopRequested), blockBytes_(blockBytes == 0 ? 1 : blockBytes) {}

TextForm BatchReader::form() {
  if (!markRead_) readMark();
  return form_;
}

void BatchReader::readMark() {
  markRead_ = true;
  // The mark may arrive over more than one read.
  char first[3];
  size_t have = 0;
  while (have < sizeof first) {
    const size_t got = readRaw(first + have, sizeof first - have);
    if (got == 0) break;
    have += got;
  }
  size_t markBytes = 0;
  if (have >= 3 && std::memcmp(first, kUtf8Mark, 3) == 0) {
    form_ = TextForm::kUtf8;
    markBytes = 3;
  } else if (have >= 2 && std::memcmp(first, kUtf16LittleMark, 2) == 0) {
    form_ = TextForm::kUtf16;
    markBytes = 2;
  } else if (have >= 2 && std::memcmp(first, kUtf16BigMark, 2) == 0) {
    form_ = TextForm::kUtf16;
    bigEndian_ = true;
    markBytes = 2;
  }
  ahead_.insert(ahead_.begin(), first + markBytes, first + have);
}

size_t BatchReader::readRaw(char* out, size_t capacity) {
  if (!ahead_.empty()) {
    const size_t count = capacity < ahead_.size() ? capacity : ahead_.size();
    std::memcpy(out, ahead_.data(), count);
    ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
  }
  if (fileEnded_) return 0;
  // A read error ends the file here, like its end.
  const size_t got = file_->read(out, capacity);
  if (got == 0) fileEnded_ = true;
  return got;
}

bool BatchReader::stopRequested() const {
  return stopRequested_ != nullptr && stopRequested_->load(std::memory_order_relaxed);
}

size_t BatchReader::readBlock(std::vector<char>* bytes, size_t size) {
  if (stopRequested()) endOfText_ = true;
  if (endOfText_) return 0;
  if (bytes->size() < size + blockBytes_ + LineBatch::kPadding) {
    bytes->resize(size + blockBytes_ + LineBatch::kPadding);
  }
  size_t got = readRaw(bytes->data() + size, blockBytes_);
  if (got == 0) {
    endOfText_ = true;
    return 0;
  }
  if (const char* stop = platform::findByte(bytes->data() + size, got, kEndOfText)) {
    got = static_cast<size_t>(stop - (bytes->data() + size));
    endOfText_ = true;
  }
  return got;
}

size_t BatchReader::readBlock(std::vector<char16_t>* units, size_t size) {
  if (stopRequested()) endOfText_ = true;
  if (endOfText_) return 0;
  const size_t blockUnits = blockBytes_ < 2 ? 1 : blockBytes_ / 2;
  if (units->size() < size + blockUnits + LineBatch::kPadding) {
    units->resize(size + blockUnits + LineBatch::kPadding);
  }
  // Bytes go straight into the units; a read that ends inside a unit keeps
  // its odd byte for the next one.
  char* at = reinterpret_cast<char*>(units->data() + size);
  const size_t capacity = blockUnits * sizeof(char16_t);
  size_t got = 0;
  while (got < sizeof(char16_t)) {
    const size_t more = readRaw(at + got, capacity - got);
    if (more == 0) break;
    got += more;
  }
  if (got < sizeof(char16_t)) {
    endOfText_ = true;  // an odd last byte is no unit
    return 0;
  }
  if (got % 2 != 0) {
    --got;
    ahead_.insert(ahead_.begin(), at[got]);
  }
  const size_t count = got / 2;
  char16_t* added = units->data() + size;
  if (bigEndian_ != (std::endian::native == std::endian::big)) {
    for (size_t i = 0; i < count; ++i) {
      added[i] = static_cast<char16_t>((added[i] >> 8) | (added[i] << 8));
    }
  }
  const size_t stop = findUnit(added, count, kEndOfText);
  if (stop < count) endOfText_ = true;
  return stop;
}

// Read until the storage holds a line end, then cut after the last one; the
// rest starts the next batch. At the end of the text the tail is a line.
template <typename Unit>
bool BatchReader::fill(std::vector<Unit>* storage, std::vector<Unit>* carry, size_t* batchSize) {
  size_t size = carry->size();
  if (storage->size() < size + LineBatch::kPadding) storage->resize(size + LineBatch::kPadding);
  if (size > 0) std::memcpy(storage->data(), carry->data(), size * sizeof(Unit));
  carry->clear();
  size_t scanned = 0;
  for (;;) {
    size_t cut = size;
    while (cut > scanned && (*storage)[cut - 1] != static_cast<Unit>(kLineFeed)) --cut;
    if (cut > scanned) {
      carry->assign(storage->begin() + static_cast<std::ptrdiff_t>(cut),
                    storage->begin() + static_cast<std::ptrdiff_t>(size));
      size = cut;
      break;
    }
    scanned = size;  // no line end yet: a long line, or the file's tail
    const size_t got = readBlock(storage, size);
    if (got == 0) break;
    size += got;
  }
  *batchSize = size;
  return size > 0;
}

bool BatchReader::next(LineBatch* batch) {
  if (!markRead_) readMark();
  batch->holdsUnits_ = form_ == TextForm::kUtf16;
  batch->next_ = 0;
  return batch->holdsUnits_ ? fill(&batch->units_, &unitCarry_, &batch->size_)
                            : fill(&batch->bytes_, &carry_, &batch->size_);
}

}  // namespace tabulo
