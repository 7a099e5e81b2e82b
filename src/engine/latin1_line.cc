#include "engine/latin1_line.h"

#include <cstring>


namespace tabulo {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

}  // namespace

bool readUtf8AsLatin1(std::string_view line, std::vector<unsigned char>* bytes, uint32_t* length) {
  const size_t needed = line.size() + RowArena::kReadSlack;
  if (bytes->size() < needed) bytes->resize(needed);
  const auto* in = reinterpret_cast<const unsigned char*>(line.data());
  unsigned char* out = bytes->data();
  const size_t size = line.size();
  size_t i = 0;
  size_t written = 0;
  while (i < size) {
    // ASCII eight bytes at a time: the common case between accents.
    if (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, in + i, sizeof word);
      if ((word & kHighBits) == 0) {
        std::memcpy(out + written, &word, sizeof word);
        i += 8;
        written += 8;
        continue;
      }
    }
    const unsigned char lead = in[i];
    if (lead < 0x80) {
      out[written++] = lead;
      ++i;
    } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < size && (in[i + 1] & 0xC0) == 0x80) {
      out[written++] = static_cast<unsigned char>((lead & 0x03) << 6 | (in[i + 1] & 0x3F));
      i += 2;
    } else {
      return false;
    }
  }
  *length = static_cast<uint32_t>(written);
  return true;
}

}  // namespace tabulo
