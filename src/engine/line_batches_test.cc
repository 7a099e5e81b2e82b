#include "engine/line_batches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace tabulo {
namespace {

using testing::TempFile;

// The form a file's first bytes give it, and its lines: bytes of a narrow
// or UTF-8 file, units of a UTF-16 one (written here as UTF-8).
struct FormCase {
  std::string bytes;
  TextForm form;
  std::vector<std::string> lines;
};

std::vector<std::string> readAnyLines(const std::string& bytes, size_t blockBytes,
                                      TextForm* form) {
  TempFile file(bytes);
  const std::u16string path = file.widePath();
  platform::ReadFile reader;
  EXPECT_TRUE(reader.open(path.data(), path.size()));
  BatchReader batches(&reader, blockBytes);
  *form = batches.form();
  std::vector<std::string> result;
  LineBatch batch;
  while (batches.next(&batch)) {
    EXPECT_EQ(batch.holdsUnits(), *form == TextForm::kUtf16);
    if (batch.holdsUnits()) {
      std::u16string_view line;
      while (batch.nextLine(&line)) result.push_back(testing::utf8(std::u16string(line)));
    } else {
      std::string_view line;
      while (batch.nextLine(&line)) result.emplace_back(line);
    }
  }
  return result;
}

// All lines of all batches of a file without a mark, in order.
std::vector<std::string> readLines(const std::string& bytes, size_t blockBytes) {
  TextForm form;
  return readAnyLines(bytes, blockBytes, &form);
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

TEST(TableLineBatches, TheByteOrderMarkGivesTheForm) {
  std::vector<FormCase> cases = {
      {"\xEF\xBB\xBF" "Name\tPrice\n1\t2\n", TextForm::kUtf8, {"Name\tPrice", "1\t2"}},
      {"\xEF\xBB\xBF", TextForm::kUtf8, {}},
      {"\xEF\xBB\xBF\n", TextForm::kUtf8, {""}},
      {"\xEF\xBB", TextForm::kNarrow, {"\xEF\xBB"}},  // not the whole mark: text
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "A", TextForm::kUtf8, {"\xEF\xBB\xBF" "A"}},
      {"A\n\xEF\xBB\xBF" "B", TextForm::kNarrow, {"A", "\xEF\xBB\xBF" "B"}},
      {"\xFF", TextForm::kNarrow, {"\xFF"}},
      {"\xFF\xFE", TextForm::kUtf16, {}},
      {"\xFE\xFF", TextForm::kUtf16, {}},
      {"\xFF\xFE" "A", TextForm::kUtf16, {}},  // an odd last byte is no unit
  };
  // The same unit texts in both byte orders.
  const std::vector<std::pair<std::string, std::vector<std::string>>> texts = {
      {"Name\tCity\r\nRen\xC3\xA9\tZ\xC3\xBCrich\r\n\xE6\x9D\xB1\xE4\xBA\xAC\tx\r\n",
       {"Name\tCity", "Ren\xC3\xA9\tZ\xC3\xBCrich", "\xE6\x9D\xB1\xE4\xBA\xAC\tx"}},
      {"\n", {""}},
      {"A\n\n", {"A", ""}},
      {"A\rB\r", {"A\rB\r"}},
      {"A\n\x1A" "B\n", {"A"}},
      {"\xE0\xA8\x8D\xC4\x8A\nB", {"\xE0\xA8\x8D\xC4\x8A", "B"}},  // U+0A0D U+010A: no line ends
      {"\xF0\x9F\x98\x80\tz", {"\xF0\x9F\x98\x80\tz"}},
      {std::string(3000, 'q') + "\r\nr", {std::string(3000, 'q'), "r"}},
  };
  for (const auto& [text, lines] : texts) {
    cases.push_back({"\xFF\xFE" + testing::utf16Bytes(text, false), TextForm::kUtf16, lines});
    cases.push_back({"\xFE\xFF" + testing::utf16Bytes(text, true), TextForm::kUtf16, lines});
    cases.push_back({"\xFF\xFE" + testing::utf16Bytes(text, false) + "!", TextForm::kUtf16, lines});
  }
  for (const FormCase& c : cases) {
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{1} << 20}) {
      TextForm form;
      EXPECT_EQ(readAnyLines(c.bytes, block, &form), c.lines) << "block " << block;
      EXPECT_EQ(form, c.form) << "block " << block;
    }
  }
}

// A marked file of `text` in each form: UTF-8, UTF-16 LE and UTF-16 BE.
std::vector<std::string> markedForms(const std::string& text) {
  return {"\xEF\xBB\xBF" + text, "\xFF\xFE" + testing::utf16Bytes(text, false),
          "\xFE\xFF" + testing::utf16Bytes(text, true)};
}

// The records of a file read in blocks of `block` bytes. With
// RecordCuts::kByParity, throws QuoteCutMissed where a cut was wrong.
std::vector<std::string> recordsInBatches(const std::string& bytes, size_t block,
                                          RecordCuts cuts = RecordCuts::kWalked) {
  TempFile file(bytes);
  const std::u16string path = file.widePath();
  platform::ReadFile reader;
  EXPECT_TRUE(reader.open(path.data(), path.size()));
  BatchReader batches(&reader, block, nullptr, UnmarkedText::kCharset, cuts);
  std::vector<std::string> got;
  LineBatch batch;
  bool quoted = false;
  while (batches.next(&batch)) {
    if (batch.holdsUnits()) {
      std::u16string_view text;
      while (batch.nextLine(&text, &quoted)) {
        got.push_back((quoted ? "*" : "") + testing::utf8(std::u16string(text)));
      }
    } else {
      std::string_view text;
      while (batch.nextLine(&text, &quoted)) got.push_back((quoted ? "*" : "") + std::string(text));
    }
  }
  return got;
}

// Records of marked files: a line end or Ctrl-Z inside a quoted cell
// belongs to the cell, in every block size and in each form. Each record
// is shown raw, with '*' before it when it has a quoted cell.
TEST(TableLineBatches, MarkedFilesCutRecordsOutsideQuotes) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> texts = {
      {"a\tb\nc\n", {"a\tb", "c"}},
      {"\"x\ny\"\tz\r\nw\n", {"*\"x\ny\"\tz", "w"}},
      {"1\t\"a\r\nb\"\r\n2\t\"\"\r\n", {"*1\t\"a\r\nb\"", "*2\t\"\""}},
      {"a\"b\nc\n", {"a\"b", "c"}},       // a quote inside a cell opens nothing
      {" \"a\nb\"\n", {" \"a", "b\""}},    // nor one after a blank
      {"\"a\"\"\nb\"\nc", {"*\"a\"\"\nb\"", "c"}},  // a doubled quote does not close
      {"\"a\"\"\"\nb", {"*\"a\"\"\"", "b"}},
      {"\"ab\"cd\ne", {"*\"ab\"cd", "e"}},
      {"\"open\nto the end", {"*\"open\nto the end"}},
      {"\"open\nto the end\n", {"*\"open\nto the end\n"}},
      {"a\n\"b\x1A" "c\"\nd\x1A" "e\nf", {"a", "*\"b\x1A" "c\"", "d"}},  // Ctrl-Z only outside
      {"a\n\x1A\"b\n", {"a"}},
      {"\"a\"\x1A\n", {"*\"a\""}},
      {"\"\r\"\r\n\r\n", {"*\"\r\"", ""}},
      {"\"\"\n", {"*\"\""}},
      {"a\n\"", {"a", "*\""}},
      {std::string(3000, 'q') + "\t\"" + std::string(3000, '\n') + "\"\nr",
       {"*" + std::string(3000, 'q') + "\t\"" + std::string(3000, '\n') + "\"", "r"}},
  };
  for (const auto& [text, records] : texts) {
    for (const std::string& bytes : markedForms(text)) {
      for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{1} << 20}) {
        EXPECT_EQ(recordsInBatches(bytes, block), records)
            << "text '" << text << "' block " << block << " mark " << int(bytes[0]);
        // None of these has a quote inside a plain cell that could make the
        // parity of the quotes cut a batch inside a quoted cell.
        EXPECT_EQ(recordsInBatches(bytes, block, RecordCuts::kByParity), records)
            << "by parity: text '" << text << "' block " << block << " mark " << int(bytes[0]);
      }
    }
  }
}

// Cuts by the parity of the quotes: a quote inside a plain cell turns the
// count, and the next LF behind an even number of quotes lies inside a
// quoted cell. Whoever reads that batch finds it ends inside a cell.
TEST(TableLineBatches, ACutByParityInsideAQuotedCellIsFound) {
  const std::string text = "h\nab\"c\t\"x\ny\"\nlast\n";
  for (const std::string& bytes : markedForms(text)) {
    EXPECT_THROW(recordsInBatches(bytes, 1, RecordCuts::kByParity), QuoteCutMissed);
    EXPECT_EQ(recordsInBatches(bytes, 1),
              (std::vector<std::string>{"h", "*ab\"c\t\"x\ny\"", "last"}));
  }
}

// Records of about `length` bytes as a spreadsheet writes them: cells
// quoted or plain, doubled quotes, TABs and line ends inside quotes, now and
// then text or a quote after a closing quote, a quote inside a plain cell, a
// Ctrl-Z inside quotes or, rarely, outside (where the text ends).
std::string spreadsheetRecords(std::mt19937& random, size_t length) {
  std::string text;
  while (text.size() < length) {
    for (int cell = 0, cells = 1 + static_cast<int>(random() % 6); cell < cells; ++cell) {
      if (cell > 0) text += '\t';
      if (random() % 10 < 4) {
        text += '"';
        for (int k = static_cast<int>(random() % 24); k > 0; --k) {
          const unsigned roll = random() % 100;
          text += roll < 6    ? "\"\""
                  : roll < 8  ? "\n"
                  : roll < 10 ? "\r\n"
                  : roll < 12 ? "\t"
                  : roll < 13 ? "\x1A"
                              : "x";
        }
        text += '"';
        if (random() % 40 == 0) text += "after";
        if (random() % 40 == 0) text += '"';
      } else {
        for (int k = static_cast<int>(random() % 12); k > 0; --k) {
          text += random() % 60 == 0 ? '"' : 'p';
        }
      }
    }
    text += random() % 4 == 0 ? "\r\n" : "\n";
    if (random() % 3000 == 0) text += '\x1A';
  }
  return text;
}

// Random texts of quotes, TABs, line ends and Ctrl-Z, short and long (so
// that quoted cells straddle reads, batches, the walk's groups of 64
// elements and its stretches of 4,096), character by character or record
// by record, read in every form and in blocks of many sizes, give the
// records the plain walk gives.
TEST(TableLineBatches, RecordsAgreeWithAWalkOfOneCharacterAtATime) {
  std::mt19937 random(1712);
  int byParity = 0;
  int missed = 0;
  const std::string alphabet = "aaaaaaab \t\t\n\n\r\"\"\"";
  for (int round = 0; round < 450; ++round) {
    const bool longText = round % 10 == 0;
    std::string text;
    if (round % 10 == 5) {
      text = spreadsheetRecords(random, random() % 12000);
    } else {
      const size_t length = random() % (longText ? 12000 : 60);
      // Long texts hold fewer quotes, so that some of their records are long.
      const int quoteEvery = longText ? 1 + static_cast<int>(random() % 200) : 1;
      for (size_t i = 0; i < length; ++i) {
        char c = alphabet[random() % alphabet.size()];
        if (c == '"' && random() % quoteEvery != 0) c = 'q';
        if (random() % 500 == 0) c = '\x1A';
        text += c;
      }
    }
    bool strayQuote = false;
    const std::vector<std::string> expected = testing::markedRecords(text, &strayQuote);
    for (const std::string& bytes : markedForms(text)) {
      for (size_t block : {size_t{1}, size_t{5}, size_t{64}, size_t{1000}, size_t{1} << 16}) {
        if (text.size() > 100 && block < 64) continue;
        ASSERT_EQ(recordsInBatches(bytes, block), expected)
            << "round " << round << " block " << block << " mark " << int(bytes[0]);
        // Cut by parity, the records are the same, or the wrong cut is
        // found, which takes a quote inside a plain cell.
        try {
          ASSERT_EQ(recordsInBatches(bytes, block, RecordCuts::kByParity), expected)
              << "by parity: round " << round << " block " << block << " mark " << int(bytes[0]);
          ++byParity;
        } catch (const QuoteCutMissed&) {
          ASSERT_TRUE(strayQuote) << "round " << round << " block " << block;
          ++missed;
        }
      }
    }
  }
  // Most texts read by parity; the quotes inside plain cells of some make
  // wrong cuts, which must be found.
  EXPECT_GT(byParity, 4 * missed);
  EXPECT_GT(missed, 0);
}

// A lone surrogate stays as it is.
TEST(TableLineBatches, UnitsAreNotDecoded) {
  TempFile file(std::string("\xFF\xFE\x00\xD8" "a\x00\n\x00\x00\xDC", 10));
  const std::u16string path = file.widePath();
  platform::ReadFile reader;
  ASSERT_TRUE(reader.open(path.data(), path.size()));
  BatchReader batches(&reader, 3);
  LineBatch batch;
  std::u16string text;
  while (batches.next(&batch)) {
    std::u16string_view line;
    while (batch.nextLine(&line)) text += std::u16string(line) + u'|';
  }
  EXPECT_EQ(text, std::u16string(u"\xD800" u"a|\xDC00|"));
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
  // The same when whoever reads the batches gives up, in a file of lines.
  TempFile lines(std::string(1000, '\n'));
  const std::u16string linesPath = lines.widePath();
  platform::ReadFile linesReader;
  ASSERT_TRUE(linesReader.open(linesPath.data(), linesPath.size()));
  std::atomic<bool> giveUp{false};
  BatchReader more(&linesReader, 10);
  more.giveUpWhen(&giveUp);
  ASSERT_TRUE(more.next(&batch));
  giveUp = true;
  EXPECT_FALSE(more.next(&batch));
}

// A file without a mark reads quoted cells only when its first line has
// every cell quoted: a quote first, then after the closing quote only blanks
// up to the TAB or the line end.
TEST(TableLineBatches, QuotedCellsWithoutAMarkOnlyUnderAQuotedFirstLine) {
  const struct {
    std::string text;
    bool quoted;
  } cases[] = {
      {"\"ID\"\t\"Title\"\n1\t\"a\nb\"\n", true},
      {"\"ID\"\r\n", true},
      {"\"ID\"", true},
      {"\"\"", true},
      {"\"I\"\"D\" \t\"x\tx\"\n", true},            // a doubled quote, a blank, a TAB inside
      {"\"a\nb\"\t\"c\"\n", true},                   // a line end inside the quotes
      {"\"ID\"\x1A\"junk\n", true},                  // a Ctrl-Z after the quotes ends the text
      {"\"ID\"\tTitle\n", false},                    // one cell plain
      {"\"ID\"\t\n", false},                         // an empty last cell
      {"\"ID\"x\t\"T\"\n", false},                   // text after the closing quote
      {" \"ID\"\t\"T\"\n", false},                   // a blank before the quote
      {"\"never closed\t\"\"\n", false},
      {"ID\t\"Title\"\n", false},
      {"\n\"a\"\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    for (size_t block : {size_t{1}, size_t{3}, size_t{1} << 20}) {
      TempFile file(c.text);
      const std::u16string path = file.widePath();
      platform::ReadFile reader;
      ASSERT_TRUE(reader.open(path.data(), path.size()));
      BatchReader batches(&reader, block);
      EXPECT_EQ(batches.readsQuotedCells(), c.quoted) << ::testing::PrintToString(c.text);
      // Reading the first line ahead loses nothing.
      std::string text;
      LineBatch batch;
      while (batches.next(&batch)) {
        std::string_view line;
        while (batch.nextLine(&line)) text += std::string(line) + "|";
      }
      if (c.text == "\"ID\"\t\"Title\"\n1\t\"a\nb\"\n") {
        EXPECT_EQ(text, "\"ID\"\t\"Title\"|1\t\"a\nb\"|");
      }
    }
  }
}

// The batches of a file without a mark say how they read: as UTF-8 from
// the batch that holds the first byte above 0x7F on, when what follows it
// in its block is well-formed; never when the reader is told to read the
// charset. The ASCII batches before it say nothing. (A block that ends
// inside the first sequence says UTF-8 and leaves the rest to the row
// parser's check.)
TEST(TableLineBatches, AFileWithoutAMarkIsDecidedAtItsFirstHighByte) {
  const std::string ascii = std::string(40, 'a') + "\n";
  const struct {
    std::string tail;
    bool utf8;
  } cases[] = {
      {"Zo\xC3\xAB\n", true},
      {"\xE6\x9D\xB1\xE4\xBA\xAC\n", true},
      {"Zo\xEB Keel\n", false},       // Latin-1
      {"\x93\x8C\x8B\x9E\n", false},  // code page 932
      {"\xC3\xA9\x1A\xFF\n", true},   // what follows the Ctrl-Z is no text
  };
  for (const auto& c : cases) {
    for (UnmarkedText unmarked : {UnmarkedText::kCharset, UnmarkedText::kUtf8WhenWellFormed}) {
      TempFile file(ascii + ascii + c.tail + ascii);
      const std::u16string path = file.widePath();
      platform::ReadFile reader;
      ASSERT_TRUE(reader.open(path.data(), path.size()));
      // Blocks of 64 bytes: the first batch is the first line, and the
      // block that holds the tail holds all of it.
      BatchReader batches(&reader, 64, nullptr, unmarked);
      std::vector<bool> says;
      LineBatch batch;
      while (batches.next(&batch)) says.push_back(batch.readsAsUtf8());
      const bool utf8 = c.utf8 && unmarked == UnmarkedText::kUtf8WhenWellFormed;
      ASSERT_GE(says.size(), 2u) << ::testing::PrintToString(c.tail);
      EXPECT_FALSE(says[0]);
      for (size_t i = 1; i < says.size(); ++i) EXPECT_EQ(says[i], utf8) << ::testing::PrintToString(c.tail);
    }
  }
}

}  // namespace
}  // namespace tabulo
