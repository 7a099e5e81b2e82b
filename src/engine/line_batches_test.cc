#include "engine/line_batches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

using testing::TempFile;

// All lines of all batches, in order.
std::vector<std::string> readLines(const std::string& bytes, size_t blockBytes) {
  TempFile file(bytes);
  const std::u16string path = file.widePath();
  platform::ReadFile reader;
  EXPECT_TRUE(reader.open(path.data(), path.size()));
  BatchReader batches(&reader, blockBytes);
  std::vector<std::string> result;
  LineBatch batch;
  while (batches.next(&batch)) {
    std::string_view line;
    while (batch.nextLine(&line)) result.emplace_back(line);
  }
  return result;
}

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

// Every case runs with blocks so small that lines, CR LF pairs, the
// byte-order mark and Ctrl-Z all straddle reads and batches, and with the
// normal size.
TEST(TableLineBatches, CutLinesByTheFileRules) {
  const std::vector<LineCase> cases = {
      {"", {}},
      {"A", {"A"}},
      {"A\n", {"A"}},  // a final line end adds no empty line
      {"A\n\n", {"A", ""}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"A\nB\nC", {"A", "B", "C"}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB\n", {"A\rB"}},      // a lone CR is an ordinary byte
      {"A\r\r\n", {"A\r"}},      // only the CR directly before LF goes
      {"A\nB\r", {"A", "B\r"}},  // a CR at the very end stays
      {"\r\n", {""}},
      {"A\nB\x1A" "C\nD\n", {"A", "B"}},  // Ctrl-Z ends the file
      {"A\n\x1A", {"A"}},
      {"A\n\x1A\n\n", {"A"}},
      {"\x1A" "A\n", {}},
      {std::string("a\0b\n\0\n", 6), {std::string("a\0b", 3), std::string("\0", 1)}},
      {"x\xE9y\n", {"x\xE9y"}},
      {std::string(5000, 'q') + "\r\n" + std::string(3, 'r'), {std::string(5000, 'q'), "rrr"}},
  };
  for (const LineCase& c : cases) {
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{1} << 20}) {
      EXPECT_EQ(readLines(c.bytes, block), c.lines)
          << "bytes '" << c.bytes << "' block " << block;
    }
  }
}

TEST(TableLineBatches, SkipOnlyALeadingUtf8Signature) {
  if (!platform::narrowIsUtf8()) GTEST_SKIP() << "the signature is text in this code page";
  const std::vector<LineCase> cases = {
      {"\xEF\xBB\xBF" "Name\tPrice\n1\t2\n", {"Name\tPrice", "1\t2"}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF\n", {""}},
      {"\xEF\xBB", {"\xEF\xBB"}},  // not the whole mark: text
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "A", {"\xEF\xBB\xBF" "A"}},
      {"A\n\xEF\xBB\xBF" "B", {"A", "\xEF\xBB\xBF" "B"}},
  };
  for (const LineCase& c : cases) {
    for (size_t block : {size_t{1}, size_t{2}, size_t{1} << 20}) {
      EXPECT_EQ(readLines(c.bytes, block), c.lines)
          << "bytes '" << c.bytes << "' block " << block;
    }
  }
}

// A stop ends the reading before the next block: one long line (here, the
// whole file) holds the reader for at most one read.
TEST(TableLineBatches, AStopEndsTheReadingAtTheNextBlock) {
  TempFile file(std::string(1000, 'x'));
  const std::u16string path = file.widePath();
  platform::ReadFile reader;
  ASSERT_TRUE(reader.open(path.data(), path.size()));
  std::atomic<bool> stop{true};
  BatchReader batches(&reader, 10, &stop);
  LineBatch batch;
  EXPECT_FALSE(batches.next(&batch));
}

}  // namespace
}  // namespace tabulo
