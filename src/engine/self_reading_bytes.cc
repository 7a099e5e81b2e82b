#include "engine/self_reading_bytes.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tabulo {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Whether `bytes` convert to exactly one unit per byte, each of the byte's
// value.
bool readsAsThemselves(SelfReadingBytes::Converter convert, const std::vector<char>& bytes,
                       std::vector<char16_t>* units) {
  units->assign(bytes.size() + 1, u'\0');
  const size_t count = convert(bytes.data(), bytes.size(), units->data(), units->size());
  if (count != bytes.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    if ((*units)[i] != static_cast<unsigned char>(bytes[i])) return false;
  }
  return true;
}

}  // namespace

SelfReadingBytes SelfReadingBytes::of(Converter convert, bool stateful) {
  SelfReadingBytes table;
  if (stateful) return table;
  std::vector<char> bytes;
  std::vector<char16_t> units;
  for (int byte = 0x01; byte <= 0xFF; ++byte) {
    bytes.assign(1, static_cast<char>(byte));
    table.readsAsItself_[byte] = readsAsThemselves(convert, bytes, &units);
  }
  // Each byte that passed, beside every other that passed, both ways round:
  // a byte that fails there is dropped, and the round repeats until every
  // byte left reads as itself beside every other.
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (int first = 0x01; first <= 0xFF; ++first) {
      if (!table.readsAsItself_[first]) continue;
      bytes.clear();
      for (int second = 0x01; second <= 0xFF; ++second) {
        if (!table.readsAsItself_[second]) continue;
        bytes.push_back(static_cast<char>(first));
        bytes.push_back(static_cast<char>(second));
      }
      bytes.push_back(static_cast<char>(first));
      if (!readsAsThemselves(convert, bytes, &units)) {
        table.readsAsItself_[first] = false;
        dropped = true;
      }
    }
  }
  table.allAscii_ = true;
  for (int byte = 0x01; byte <= 0xFF; ++byte) {
    if (byte < 0x80) table.allAscii_ = table.allAscii_ && table.readsAsItself_[byte];
    table.any_ = table.any_ || table.readsAsItself_[byte];
  }
  return table;
}

bool SelfReadingBytes::lineReadsAsItself(std::string_view line) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const size_t size = line.size();
  size_t i = 0;
  while (i < size) {
    if (allAscii_ && i + 8 <= size) {
      // Eight ASCII bytes at a time; a zero byte among them is found when
      // the row's cells are cut, which refuses it.
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    if (!readsAsItself_[bytes[i]]) return false;
    ++i;
  }
  return true;
}

}  // namespace tabulo
