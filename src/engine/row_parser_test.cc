// The parser's shortcuts against its converter: random lines go through a
// parser with every shortcut and through one without, in every narrow charset
// the platform converts, in UTF-8 and in UTF-16; the stored rows must be the
// same.
#include "engine/row_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/line_batches.h"
#include "engine/byte_cell_reader.h"
#include "engine/row_block.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

std::vector<std::u16string> cellsOf(const unsigned char* block) {
  const RowView row(block);
  ByteCellReader bytes;
  std::vector<std::u16string> cells;
  for (int32_t field = 0; field < row.fieldCount(); ++field) {
    std::u16string& cell = cells.emplace_back();
    if (row.hasByteText()) {
      const ByteCell text = bytes.cell(row, field);
      for (size_t i = 0; i < text.size; ++i) cell += static_cast<char16_t>(text.units[i]);
    } else {
      const UnitCell units = row.unitCell(field);
      if (units.size > 0) cell.assign(units.units, units.size);
    }
  }
  return cells;
}

std::string hex(const std::string& bytes) {
  std::string text;
  char piece[4];
  for (unsigned char byte : bytes) {
    std::snprintf(piece, sizeof piece, "%02X ", byte);
    text += piece;
  }
  return text;
}

// A parser with every shortcut that applies to `form` beside one that sends
// every line to the converter.
class ParserPair {
 public:
  explicit ParserPair(TextForm form)
      : shortcuts_(LineDecoding::forForm(form)),
        converterOnly_(LineDecoding::converterOnly(form)),
        fast_(&fastArena_, &shortcuts_),
        general_(&generalArena_, &converterOnly_) {}

  // Whether both read the line alike.
  template <typename Line>
  bool agree(const Line& line) {
    // Lines are followed by readable padding, as in a batch.
    Line padded = line;
    padded.append(LineBatch::kPadding, 'x');
    const std::basic_string_view<typename Line::value_type> view(padded.data(), line.size());
    return cellsOf(fast_.appendLine(view)) == cellsOf(general_.appendLine(view));
  }

  // The same for a record with quoted cells: the fast parser may cut it in
  // place, the other always unquotes it first.
  template <typename Line>
  bool agreeQuoted(const Line& record) {
    Line padded = record;
    padded.append(LineBatch::kPadding, 'x');
    const std::basic_string_view<typename Line::value_type> view(padded.data(), record.size());
    return cellsOf(fast_.appendQuotedRecord(view)) == cellsOf(general_.appendQuotedRecord(view));
  }

  const SelfReadingBytes& selfReading() const { return shortcuts_.selfReading; }

 private:
  LineDecoding shortcuts_;
  LineDecoding converterOnly_;
  RowArena fastArena_;
  RowArena generalArena_;
  RowParser fast_;
  RowParser general_;
};

// Lines of bytes that the shortcuts take often: ASCII with the bytes that
// mean something in some charset (backslash, tilde, plus, ESC, SO, SI), high
// bytes, blanks, TABs, zero bytes.
std::string randomByteLine(std::mt19937& random) {
  static const std::string common = "aZ09 \t\\~+-&$\r\x1B\x0E\x0F";
  std::uniform_int_distribution<int> percent(0, 99);
  std::string line;
  for (int k = std::uniform_int_distribution<int>(0, 20)(random); k > 0; --k) {
    const int roll = percent(random);
    if (roll < 60) {
      line += common[std::uniform_int_distribution<size_t>(0, common.size() - 1)(random)];
    } else if (roll < 85) {
      line += static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xFF)(random));
    } else if (roll < 98) {
      line += static_cast<char>(std::uniform_int_distribution<int>(0x01, 0x7F)(random));
    } else {
      line += '\0';
    }
  }
  return line;
}

std::vector<std::string> charsetNames() {
  std::ifstream list(TABULO_CHARSET_LIST);
  std::vector<std::string> names;
  std::string word;
  // iconv -l writes "NAME//" (a terminal gets several to a line, with commas).
  while (list >> word) {
    while (!word.empty() && (word.back() == '/' || word.back() == ',')) word.pop_back();
    if (!word.empty()) names.push_back(word);
  }
  return names;
}

class NarrowCharsetScope {
 public:
  ~NarrowCharsetScope() { platform::useNarrowCharsetForTesting(nullptr); }
};

TEST(RowParserShortcuts, ReadAsTheConverterInEveryNarrowCharset) {
  const std::vector<std::string> names = charsetNames();
  ASSERT_FALSE(names.empty()) << TABULO_CHARSET_LIST;
  NarrowCharsetScope restore;
  std::mt19937 random(2112);
  int tried = 0;
  int withShortcuts = 0;
  std::vector<std::string> failures;
  for (const std::string& name : names) {
    if (!platform::useNarrowCharsetForTesting(name.c_str())) continue;
    ++tried;
    ParserPair parsers(TextForm::kNarrow);
    if (parsers.selfReading().any()) ++withShortcuts;
    for (int round = 0; round < 150; ++round) {
      const std::string line = randomByteLine(random);
      if (!parsers.agree(line)) {
        failures.push_back(name + ": " + hex(line));
        break;
      }
    }
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " charsets, the first: " << failures[0];
  EXPECT_GT(tried, 0);
  EXPECT_GT(withShortcuts, 0);
}

// Which bytes read as themselves, for charsets where the answer is known.
TEST(RowParserShortcuts, FindTheBytesThatReadAsThemselves) {
  NarrowCharsetScope restore;
  struct Case {
    const char* charset;  // an iconv name or a Windows code page
    std::string asItself;
    std::string notAsItself;
  };
  const std::vector<Case> cases = {
      {"SHIFT_JIS", "a\t ", "\\~\x82"},  // glibc: U+00A5, U+203E, a lead byte
      {"JOHAB", "a\t", "\\"},            // U+20A9
      {"ISO-2022-JP", "", "a\x1B"},      // stateful: nothing
      {"UTF-7", "", "a+"},
      {"ISO-8859-1", "a\\~\xE9\xA0\x85", ""},
      {"932", "a\\~", "\x82"},  // Windows: ASCII reads as itself; a lead byte does not
      {"1252", "a\\\xE9", "\x80"},  // the euro sign
  };
  int tried = 0;
  for (const Case& c : cases) {
    if (!platform::useNarrowCharsetForTesting(c.charset)) continue;
    ++tried;
    const SelfReadingBytes table =
        SelfReadingBytes::of(platform::narrowToWide, platform::narrowIsStateful());
    for (char byte : c.asItself) {
      EXPECT_TRUE(table.lineReadsAsItself(std::string(1, byte))) << c.charset << " " << hex({byte});
    }
    for (char byte : c.notAsItself) {
      EXPECT_FALSE(table.lineReadsAsItself(std::string(1, byte))) << c.charset << " " << hex({byte});
    }
  }
  EXPECT_GE(tried, 2);  // the POSIX names or the Windows code pages
}

TEST(RowParserShortcuts, ReadAsTheConverterInUtf8AndUtf16) {
  std::mt19937 random(1813);
  const std::vector<std::string> pieces = {"a", "Z", " ", "\t", "\r", "\xC3\xA9", "\xC2\xA0",
                                           "\xC2\x85", "abcdefgh", "\xC3", "\xA9", "\xC5\x81",
                                           std::string("\0", 1), "\xE3\x80\x80", "\xFF",
                                           "\xF0\x9F\x98\x80", "\xED\xA0\x80"};
  ParserPair utf8(TextForm::kUtf8);
  for (int round = 0; round < 5000; ++round) {
    std::string line;
    for (int k = std::uniform_int_distribution<int>(0, 12)(random); k > 0; --k) {
      line += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
    }
    ASSERT_TRUE(utf8.agree(line)) << hex(line);
  }
  const std::u16string units = {u'a', u' ', u'\t', u'\r', 0x00E9, 0x00A0, 0x0085, 0x00FF,
                                0x0100, 0x3000, 0x2003, 0xD800, 0xDC00, 0x0000, 0xFFFD};
  ParserPair utf16(TextForm::kUtf16);
  for (int round = 0; round < 5000; ++round) {
    std::u16string line;
    for (int k = std::uniform_int_distribution<int>(0, 24)(random); k > 0; --k) {
      line += units[std::uniform_int_distribution<size_t>(0, units.size() - 1)(random)];
    }
    ASSERT_TRUE(utf16.agree(line)) << round;
  }
}

// Records with quoted cells, cut in place where only quotes need dropping,
// against unquoting first: pieces that make simple quoted cells, quoted
// cells with doubled quotes, TABs, CR, LF, zero units, text after the
// closing quote, unclosed quotes, quotes inside plain cells, blanks inside
// and around quotes, Latin-1 and wider characters.
TEST(RowParserShortcuts, QuotedRecordsCutInPlaceReadAsUnquoted) {
  std::mt19937 random(2718);
  const std::vector<std::u16string> pieces = {
      u"\"", u"\"", u"\"abc\"", u"\"a b\"", u"\"\"", u"\"\"\"\"", u"\t", u"\t", u"\t\"",
      u"x",   u" ",   u"\r",      u"\n",      u"\r\n", u"\u00E9",    u"\u00A0", u"\u0085",
      u"\u3000", u"\u0100", std::u16string(1, u'\0'), u"\" x \"", u"ab\"c"};
  ParserPair utf8(TextForm::kUtf8);
  ParserPair utf16(TextForm::kUtf16);
  for (int round = 0; round < 20000; ++round) {
    std::u16string record;
    for (int k = std::uniform_int_distribution<int>(1, 14)(random); k > 0; --k) {
      record += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
    }
    ASSERT_TRUE(utf16.agreeQuoted(record)) << round;
    const std::string bytes = testing::utf8(record);
    ASSERT_TRUE(utf8.agreeQuoted(bytes)) << hex(bytes);
  }
}

}  // namespace
}  // namespace tabulo

namespace tabulo {
namespace {

// A table file read as the loader reads it, batch by batch through
// parseRows (the header line skipped), beside a parser of the same decoding
// that reads single lines through appendLine.
class WalkedFile {
 public:
  // With RecordCuts::kByParity, missedCut() says when a batch was cut
  // inside a quoted cell (the rows are then of no use).
  WalkedFile(const std::string& bytes, size_t blockBytes, RecordCuts cuts = RecordCuts::kWalked) {
    testing::TempFile file(bytes);
    platform::ReadFile read;
    const std::u16string path = file.widePath();
    opened_ = read.open(path.data(), path.size());
    if (!opened_) return;
    BatchReader reader(&read, blockBytes, nullptr, UnmarkedText::kCharset, cuts);
    decoding_ = LineDecoding::forForm(reader.form());
    RowParser walk(&walkArena_, &decoding_);
    LineBatch batch;
    bool header = true;
    try {
      while (reader.next(&batch)) {
        if (header) walk.parseHeader(&batch);
        header = false;
        walk.parseRows(&batch, &rows_);
      }
    } catch (const QuoteCutMissed&) {
      missedCut_ = true;
    }
  }

  bool opened() const { return opened_; }
  bool missedCut() const { return missedCut_; }
  const std::vector<const unsigned char*>& rows() const { return rows_; }

  // The row of `line` read on its own, followed by readable padding as in a
  // batch; a record with a quoted cell when `quoted`.
  template <typename Line>
  const unsigned char* lineByLine(const Line& line, bool quoted = false) {
    Line padded = line;
    padded.append(LineBatch::kPadding, 'x');
    const std::basic_string_view<typename Line::value_type> view(padded.data(), line.size());
    return quoted ? byLine_.appendQuotedRecord(view) : byLine_.appendLine(view);
  }

 private:
  bool opened_ = false;
  bool missedCut_ = false;
  LineDecoding decoding_;
  RowArena walkArena_;
  RowArena lineArena_;
  RowParser byLine_{&lineArena_, &decoding_};
  std::vector<const unsigned char*> rows_;
};

// A batch of plain text is walked through its bits, lines and cells at
// once; it must give the rows that the same lines give one by one through
// appendLine. Random texts: ASCII lines, UTF-8 of Latin-1 characters, lines
// with high and zero bytes, CR LF and lone CRs, empty lines, lines across
// the 64-byte groups and the 4 KiB stretches of the walk, with and without
// a last line end, in batches of several sizes; in UTF-8 and, without a
// mark, in the narrow charset.
TEST(RowParserPlainText, TheWalkAgreesWithLineByLine) {
  std::mt19937 random(811);
  for (int round = 0; round < 60; ++round) {
    const bool marked = round % 2 == 0;
    std::string text;
    for (int n = std::uniform_int_distribution<int>(0, 300)(random); n > 0; --n) {
      std::string line;
      const int kind = std::uniform_int_distribution<int>(0, 9)(random);
      if (kind == 0) {
        // empty
      } else if (kind == 1) {
        for (int k = std::uniform_int_distribution<int>(60, 5000)(random); k > 0; --k) {
          line += "ab\t c"[std::uniform_int_distribution<int>(0, 4)(random)];
        }
      } else if (kind <= 3) {
        line = randomByteLine(random);
      } else if (kind == 4) {
        // UTF-8 of Latin-1 characters between ASCII and TABs: read as Latin-1
        // bytes in a file with a mark.
        static const std::vector<std::string> pieces = {"a", "\t", " ", "\xC3\xA9", "\xC2\xA0",
                                                        "\xC3\xBF", "\xC2\x85", "\t\xC3\x80"};
        for (int k = std::uniform_int_distribution<int>(0, 40)(random); k > 0; --k) {
          line += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
        }
      } else {
        for (int k = std::uniform_int_distribution<int>(0, 70)(random); k > 0; --k) {
          line += "xY7 \t\t\r\x0B"[std::uniform_int_distribution<int>(0, 7)(random)];
        }
      }
      text += line + (std::uniform_int_distribution<int>(0, 3)(random) == 0 ? "\r\n" : "\n");
    }
    // An unterminated last line; a CR at its end is part of it, which a zero
    // byte before it (cells keep everything from a zero byte on) shows.
    if (round % 3 == 0) text += round % 2 == 0 ? std::string("x\0\r", 3) : std::string("y\r");
    // No Ctrl-Z (the end of the text) and no quote (a quoted cell in a marked
    // file): both are the reader's business.
    for (char& byte : text) {
      if (byte == '\x1A' || byte == '"') byte = 'q';
    }
    // What the file rules make of the text, line by line.
    std::vector<std::string> expected;
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find('\n', from);
      const bool last = end == std::string::npos;
      if (last) end = text.size();
      size_t length = end - from;
      if (!last && length > 0 && text[end - 1] == '\r') --length;
      expected.push_back(text.substr(from, length));
      from = end + 1;
    }
    const std::string bytes = (marked ? std::string("\xEF\xBB\xBF") : std::string()) + "H\n" + text;
    WalkedFile walked(bytes, std::uniform_int_distribution<size_t>(1, 9000)(random));
    ASSERT_TRUE(walked.opened());
    const std::vector<const unsigned char*>& rows = walked.rows();
    ASSERT_EQ(rows.size(), expected.size()) << "round " << round;
    for (size_t r = 0; r < rows.size(); ++r) {
      ASSERT_TRUE(cellsOf(rows[r]) == cellsOf(walked.lineByLine(expected[r])))
          << "round " << round << " line " << r << ": " << hex(expected[r]);
    }
  }
}

}  // namespace
}  // namespace tabulo

namespace tabulo {
namespace {

// The same walk over UTF-16 text, little and big endian: units of ASCII,
// of Latin-1 and above U+00FF, zero units, CR LF and lone CRs.
TEST(RowParserPlainText, TheWalkOverUnitsAgreesWithLineByLine) {
  std::mt19937 random(812);
  const std::u16string pool = std::u16string(u"ab \t\t\r\u000B\u00E9\u00FF\u0100\u20AC\u0909", 12) + u'\0';
  for (int round = 0; round < 40; ++round) {
    std::u16string text;
    for (int n = std::uniform_int_distribution<int>(0, 200)(random); n > 0; --n) {
      const bool plain = std::uniform_int_distribution<int>(0, 2)(random) != 0;  // no unit past U+00FF
      std::u16string line;
      const int length = std::uniform_int_distribution<int>(0, n % 17 == 0 ? 3000 : 90)(random);
      for (int k = 0; k < length; ++k) {
        char16_t unit = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)];
        if (plain && (unit > 0xFF || unit == 0)) unit = u'z';
        line += unit;
      }
      text += line + (std::uniform_int_distribution<int>(0, 3)(random) == 0 ? u"\r\n" : u"\n");
    }
    if (round % 3 == 0) text += round % 2 == 0 ? std::u16string(u"x\0\r", 3) : std::u16string(u"y\r");
    std::vector<std::u16string> expected;
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find(u'\n', from);
      const bool last = end == std::u16string::npos;
      if (last) end = text.size();
      size_t length = end - from;
      if (!last && length > 0 && text[end - 1] == u'\r') --length;
      expected.push_back(text.substr(from, length));
      from = end + 1;
    }
    const bool big = round % 2 == 1;
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : u"H\n" + text) {
      const char high = static_cast<char>(unit >> 8);
      const char low = static_cast<char>(unit & 0xFF);
      bytes += big ? std::string{high, low} : std::string{low, high};
    }
    WalkedFile walked(bytes, std::uniform_int_distribution<size_t>(2, 9000)(random));
    ASSERT_TRUE(walked.opened());
    const std::vector<const unsigned char*>& rows = walked.rows();
    ASSERT_EQ(rows.size(), expected.size()) << "round " << round;
    for (size_t r = 0; r < rows.size(); ++r) {
      ASSERT_TRUE(cellsOf(rows[r]) == cellsOf(walked.lineByLine(expected[r])))
          << "round " << round << " line " << r;
    }
  }
}

}  // namespace
}  // namespace tabulo

namespace tabulo {
namespace {

// Marked files with quoted cells are walked whole, quoted cells and all;
// each record must give the row that it gives on its own through
// appendQuotedRecord (or appendLine, when it has no quoted cell). Random
// records of quoted and plain cells, doubled quotes, TABs, CR, LF and
// Ctrl-Z inside and outside quotes, text or blanks after a closing quote,
// unclosed quotes, blanks, long cells, Latin-1 and wider characters and zero units, in UTF-8
// and UTF-16 of both orders, in batches of several sizes.
TEST(RowParserPlainText, TheWalkOverQuotedCellsAgreesWithRecordByRecord) {
  std::mt19937 random(813);
  int byParity = 0;
  int missed = 0;
  const std::vector<std::u16string> pieces = {
      u"\"abc\"", u"\" a b \"", u"\"\"", u"\"x\"\"y\"", u"\"", u"\t", u"\t", u"\t\"",
      u"plain", u" ", u"\r", u"\n", u"\n", u"\r\n", u"\u00E9", u"\u00A0", u"\u3000",
      u"\u0100", std::u16string(1, u'\0'), u"\"q\"tail", u"ab\"c", u"\"in\nside\"",
      u"\"t\tab\"", u"\"z\" ", u"\"\"\"\"", u"\"\u00E9 \"", u"\"c\rr\"", u"\x1A",
      // Cells longer than the searches inside them take in one step, with
      // runs of text of 2, 4, 8 and 20 between doubled quotes.
      u"\"ab\"\"abcd\"\"abcdefgh\"\"0123456789abcdefghij\"", u"\" 0123456789abcdefghij \"",
      u"\"0123456789abcdefghij\rklm\"", u"0123456789abcdefghijklmnop"};
  for (int round = 0; round < 300; ++round) {
    std::u16string text;
    for (int k = std::uniform_int_distribution<int>(0, round % 20 == 0 ? 3000 : 60)(random); k > 0;
         --k) {
      const auto& piece = pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
      // Ctrl-Z ends the text outside quotes: keep it rare.
      if (piece == u"\x1A" && std::uniform_int_distribution<int>(0, 9)(random) != 0) continue;
      text += piece;
    }
    const std::string utf8Text = testing::utf8(text);
    bool strayQuote = false;
    const std::vector<std::string> records = testing::markedRecords(utf8Text, &strayQuote);
    const size_t block = std::uniform_int_distribution<size_t>(2, 9000)(random);
    for (int form = 0; form < 3; ++form) {
      const std::string bytes = form == 0   ? "\xEF\xBB\xBFH\n" + utf8Text
                                : form == 1 ? "\xFF\xFE" + testing::utf16Bytes("H\n" + utf8Text, false)
                                            : "\xFE\xFF" + testing::utf16Bytes("H\n" + utf8Text, true);
      for (const RecordCuts cuts : {RecordCuts::kWalked, RecordCuts::kByParity}) {
        WalkedFile walked(bytes, block, cuts);
        ASSERT_TRUE(walked.opened());
        if (walked.missedCut()) {
          ASSERT_EQ(cuts, RecordCuts::kByParity);
          ASSERT_TRUE(strayQuote) << "round " << round;
          ++missed;
          continue;
        }
        const std::vector<const unsigned char*>& rows = walked.rows();
        ASSERT_EQ(rows.size(), records.size())
            << "round " << round << " form " << form << " cuts " << int(cuts);
        for (size_t r = 0; r < rows.size(); ++r) {
          const bool quoted = !records[r].empty() && records[r][0] == '*';
          const std::string record = quoted ? records[r].substr(1) : records[r];
          const unsigned char* alone = form == 0 ? walked.lineByLine(record, quoted)
                                                 : walked.lineByLine(testing::utf16(record), quoted);
          ASSERT_TRUE(cellsOf(rows[r]) == cellsOf(alone))
              << "round " << round << " form " << form << " cuts " << int(cuts) << " record " << r
              << ": " << hex(record);
        }
        if (cuts == RecordCuts::kByParity) ++byParity;
      }
    }
  }
  // Most files read by parity (quotes inside plain cells included, which
  // the walk then takes one by one).
  EXPECT_GT(byParity, 4 * missed);
  // A quote inside a plain cell turns the count, and the reader cuts after
  // the LF inside the quoted cell that follows: the parser finds it, in
  // every form and whether the batch's walk is by parity or, from that
  // quote on, one by one.
  for (const std::string text : {"h\nab\"c\t\"x\ny\"\nlast\n", "h\n\"a\"\tb\"c\t\"x\ny\"\nlast\n"}) {
    for (const std::string& bytes : {"\xEF\xBB\xBF" + text, "\xFF\xFE" + testing::utf16Bytes(text, false)}) {
      EXPECT_TRUE(WalkedFile(bytes, 1, RecordCuts::kByParity).missedCut()) << hex(text);
      EXPECT_FALSE(WalkedFile(bytes, 1).missedCut()) << hex(text);
    }
  }
}

// A quoted cell whose closing quote or doubled quote falls at the end of a
// group of 64 elements, at every offset, with text after its closing
// quote, a lone CR inside or a CR LF after: the walk by the parity carries
// the state from group to group and must agree with the record read
// alone.
TEST(RowParserPlainText, QuotedCellsAcrossGroupEndsAgreeWithRecordByRecord) {
  const std::vector<std::string> cells = {"\"x\"\"y\"", "\"xy\"", "\"x\"y", "\"x\ry\"", "\"\"\"\""};
  for (const std::string& cell : cells) {
    for (const std::string& end : {std::string("\n"), std::string("\r\n")}) {
      std::string text = "H\n";
      std::vector<std::string> records;
      for (int pad = 0; pad < 140; ++pad) {
        records.push_back(std::string(pad, 'p') + "\t" + cell + (pad % 2 == 0 ? "\tz" : ""));
        text += records.back() + end;
      }
      for (const bool utf16 : {false, true}) {
        const std::string bytes = utf16 ? "\xFF\xFE" + testing::utf16Bytes(text, false)
                                        : "\xEF\xBB\xBF" + text;
        // Small batches: all but the first are cut by the parity.
        WalkedFile walked(bytes, 300, RecordCuts::kByParity);
        ASSERT_TRUE(walked.opened());
        ASSERT_FALSE(walked.missedCut());
        ASSERT_EQ(walked.rows().size(), records.size()) << hex(cell);
        for (size_t r = 0; r < records.size(); ++r) {
          const unsigned char* alone = utf16 ? walked.lineByLine(testing::utf16(records[r]), true)
                                             : walked.lineByLine(records[r], true);
          ASSERT_TRUE(cellsOf(walked.rows()[r]) == cellsOf(alone))
              << hex(cell) << " " << hex(end) << " utf16 " << utf16 << " record " << r;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tabulo
