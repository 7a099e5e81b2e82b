// The stored form of one table row, and RowView, which reads it.
//
// A row is one block of bytes, laid out as
//
//   uint32 head | cellEnd[fieldCount] | char16_t text[] | pad to 4 bytes
//
// where head holds the field count and the kWideEnds flag, the text is the
// row's trimmed cells back to back (no separators), and cellEnd[i] is the end
// of cell i in units from the start of the text; cell i begins where cell
// i-1 ends (cell 0 at 0). The ends are 16-bit unless the row's text is
// longer than 65535 units (kWideEnds: 32-bit ends). A row thus costs two
// bytes per character and two per cell, and the cells that a search reads
// lie in the few cache lines of one block. Blocks start 4-byte aligned.
#ifndef TABULO_ENGINE_ROW_BLOCK_H_
#define TABULO_ENGINE_ROW_BLOCK_H_

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tabulo {

inline constexpr uint32_t kWideEnds = 0x80000000u;
inline constexpr uint32_t kFieldCountMask = 0x7FFFFFFFu;
// The longest row text that 16-bit cell ends can describe.
inline constexpr uint32_t kMaxNarrowEnd = 0xFFFF;

// Read access to one stored row; a cheap value (one pointer), valid as long
// as the block is.
class RowView {
 public:
  explicit RowView(const unsigned char* block) : block_(block) {}

  int32_t fieldCount() const { return static_cast<int32_t>(head() & kFieldCountMask); }

  // The text of field `field`; empty when the row has no such field.
  std::u16string_view cell(int32_t field) const {
    const uint32_t head = this->head();
    const uint32_t count = head & kFieldCountMask;
    if (field < 0 || static_cast<uint32_t>(field) >= count) return {};
    const unsigned char* ends = block_ + 4;
    uint32_t begin = 0;
    uint32_t end;
    const unsigned char* text;
    if ((head & kWideEnds) == 0) {
      end = load<uint16_t>(ends + 2 * static_cast<size_t>(field));
      if (field > 0) begin = load<uint16_t>(ends + 2 * static_cast<size_t>(field - 1));
      text = ends + 2 * static_cast<size_t>(count);
    } else {
      end = load<uint32_t>(ends + 4 * static_cast<size_t>(field));
      if (field > 0) begin = load<uint32_t>(ends + 4 * static_cast<size_t>(field - 1));
      text = ends + 4 * static_cast<size_t>(count);
    }
    return std::u16string_view(reinterpret_cast<const char16_t*>(text) + begin, end - begin);
  }

 private:
  template <typename T>
  static T load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  uint32_t head() const { return load<uint32_t>(block_); }

  const unsigned char* block_;
};

}  // namespace tabulo

#endif  // TABULO_ENGINE_ROW_BLOCK_H_
