/*
 * Sizes the caller's reusable buffers for one line, then has the platform routine fill them.
 */
#include "engine/latin1_line.h"

#include <algorithm>

#include "engine/row_arena.h"

namespace tabulo {

bool readUtf8AsLatin1(std::string_view line, std::vector<unsigned char>* bytes,
                      std::vector<uint32_t>* tabs, platform::Latin1Text* text) {
  // A character takes at least one byte, so line.size() bounds the output; the larger slack covers
  // both needs of the one buffer.
  const size_t byteRoom = line.size() + std::max(RowArena::kReadSlack, platform::kLatin1WriteSlack);
  if (bytes->size() < byteRoom) bytes->resize(byteRoom);
  const size_t tabRoom = line.size() + platform::kLatin1TabSpare;
  if (tabs->size() < tabRoom) tabs->resize(tabRoom);
  return platform::readUtf8AsLatin1(reinterpret_cast<const unsigned char*>(line.data()),
                                    line.size(), bytes->data(), tabs->data(), text);
}

}  // namespace tabulo
