#include "platform/utf8_latin1.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tabulo::platform {
namespace {

// What a line reads as, one character at a time: its bytes and TAB
// offsets, or false when some character is not ASCII or C2/C3 and a
// continuation byte.
bool readPlainly(const std::string& line, std::string* bytes, std::vector<uint32_t>* tabs) {
  bytes->clear();
  tabs->clear();
  for (size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x80) {
      if (byte == '\t') tabs->push_back(static_cast<uint32_t>(bytes->size()));
      bytes->push_back(static_cast<char>(byte));
      continue;
    }
    if ((byte != 0xC2 && byte != 0xC3) || i + 1 == line.size()) return false;
    const auto next = static_cast<unsigned char>(line[i + 1]);
    if ((next & 0xC0) != 0x80) return false;
    bytes->push_back(static_cast<char>((byte & 0x03) << 6 | (next & 0x3F)));
    ++i;
  }
  return true;
}

// Every path the processor can run, against the plain reading, over random
// lines of up to 80 bytes: ASCII runs longer and shorter than a step, TABs,
// zero bytes, accents on and across every step boundary, and the sequences
// that must be refused (other leads, lone continuations, a lead at the
// end). Each line lies in memory of its own exact size, so a read past it
// shows under the address sanitizer.
TEST(Utf8Latin1, EveryPathReadsAsAPlainLoop) {
  std::vector<Latin1Path> paths = {Latin1Path::kWord};
  if (latin1PathAvailable(Latin1Path::kSsse3)) paths.push_back(Latin1Path::kSsse3);
  const std::vector<std::string> pieces = {
      "a",    "Z",        " ",        "\t",       "\t\t",     "abcdefghijklmno", "xyz",
      "\xC3\xA9", "\xC2\xA0", "\xC3\xBF", "\xC2\x80", std::string("\0", 1), "\xC3",
      "\xA9", "\xC5\x81", "\xE2\x82\xAC", "\xFF",  "\xC0\x80"};
  std::mt19937 random(2026);
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    // Now mostly ASCII, now mostly accents, now mostly refusals.
    const size_t spread = round % 3 == 0 ? 10 : round % 3 == 1 ? 13 : pieces.size();
    std::string line;
    while (line.size() < static_cast<size_t>(round % 81)) {
      line += pieces[std::uniform_int_distribution<size_t>(0, spread - 1)(random)];
    }
    std::string expected;
    std::vector<uint32_t> expectedTabs;
    const bool readable = readPlainly(line, &expected, &expectedTabs);
    taken += readable ? 1 : 0;
    const auto in = std::make_unique<unsigned char[]>(line.size());
    line.copy(reinterpret_cast<char*>(in.get()), line.size());
    for (const Latin1Path path : paths) {
      std::vector<unsigned char> out(line.size() + kLatin1WriteSlack);
      std::vector<uint32_t> tabs(line.size() + kLatin1TabSpare);
      Latin1Text text;
      const bool read = readUtf8AsLatin1By(path, in.get(), line.size(), out.data(), tabs.data(),
                                           &text);
      ASSERT_EQ(read, readable) << "path " << static_cast<int>(path) << " round " << round;
      if (!read) continue;
      ASSERT_EQ(std::string(out.begin(), out.begin() + text.length), expected)
          << "path " << static_cast<int>(path) << " round " << round;
      ASSERT_EQ(std::vector<uint32_t>(tabs.begin(), tabs.begin() + text.tabCount), expectedTabs)
          << "path " << static_cast<int>(path) << " round " << round;
      ASSERT_EQ(text.anyZero, expected.find('\0') != std::string::npos)
          << "path " << static_cast<int>(path) << " round " << round;
    }
  }
  EXPECT_GT(taken, 5000);
}

}  // namespace
}  // namespace tabulo::platform
