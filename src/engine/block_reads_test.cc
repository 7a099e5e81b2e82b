// Files read in blocks at fixed offsets against the same text read in
// turn, through BatchReader alone: UTF-16 files against the text written as
// marked UTF-8, which follows the same rules, and narrow files against the
// same bytes read in one batch. Small blocks, so that every record
// boundary, quoted cell, long line and Ctrl-Z falls across many of them.
#include "engine/block_reads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/parse_helpers.h"
#include "engine/row_text.h"
#include "engine/table_loader.h"
#include "platform/code_page.h"
#include "platform/file.h"
#include "platform/helper_threads.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

using testing::TempFile;
using testing::utf16Bytes;
using testing::utf8;

// Every row's cells, one row a line, or the error the load threw.
std::string loadedTable(const std::string& bytes, size_t batchBytes, size_t helpers,
                        LoadReport* report = nullptr, const std::atomic<bool>* stop = nullptr,
                        UnmarkedText unmarked = UnmarkedText::kCharset) {
  TempFile file(bytes);
  const std::u16string path = file.widePath();
  platform::ReadFile reader;
  if (!reader.open(path.data(), path.size())) return "not opened";
  TableStore store;
  LoadLimits limits;
  limits.batchBytes = batchBytes;
  try {
    if (!readTable(&reader, &store, stop, limits, unmarked, nullptr, helpers, report)) {
      return "stopped";
    }
  } catch (const std::exception& error) {
    return std::string("error: ") + error.what();
  }
  std::string table;
  for (int32_t f = 0; f < store.fieldCount(); ++f) table += utf8(store.fieldName(f)) + "|";
  table += "\n";
  for (int32_t r = 0; r < store.rowCount(); ++r) {
    const RowView row = store.row(r);
    for (int32_t f = 0; f < row.fieldCount(); ++f) table += utf8(writeCellText(row, f)) + "|";
    table += "\n";
  }
  return table;
}

// A random table: cells plain or quoted, quoted ones with tabs, doubled
// quotes and line breaks; now and then a long line, an empty line, a stray
// quote in a plain cell (the parity cut then misses), non-ASCII text, CR LF
// line ends, a Ctrl-Z inside a quoted cell or outside.
std::string randomText(std::mt19937* random, int rows, bool strays, bool controlZ) {
  const auto chance = [random](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(*random) < percent;
  };
  const auto word = [random, &chance]() {
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, 12)(*random);
    for (int i = 0; i < length; ++i) {
      text += chance(5) ? "\xC3\xA9" : std::string(1, static_cast<char>('a' + (*random)() % 26));
    }
    if (chance(10)) text = "  " + text + " ";
    return text;
  };
  std::string text = "Id\tName\tNote\n";
  for (int row = 0; row < rows; ++row) {
    if (chance(2)) {
      text += chance(50) ? "\n" : "\r\n";
      continue;
    }
    text += std::to_string(row);
    const int cells = std::uniform_int_distribution<int>(1, 4)(*random);
    for (int c = 0; c < cells; ++c) {
      text += "\t";
      if (chance(30)) {
        text += "\"" + word();
        if (chance(20)) text += "\"\"";
        if (chance(15)) text += "\tin";
        if (chance(20)) text += chance(50) ? "\n" : "\r\n";
        if (controlZ && chance(2)) text += "\x1A";
        text += word() + "\"";
      } else if (chance(1)) {
        text += std::string(std::uniform_int_distribution<int>(200, 3000)(*random), 'L');
      } else {
        text += word();
        if (strays && chance(1)) text += "5\"";
      }
    }
    text += chance(30) ? "\r\n" : "\n";
  }
  if (controlZ && chance(50)) text += "after\t\x1A\tgone\n";
  if (chance(50)) text += "tail\tunterminated";
  return text;
}

TEST(BlockReads, Utf16InBlocksReadsAsTheSameTextReadInTurn) {
  std::mt19937 random(3701);
  for (const bool strays : {false, true}) {
    for (const bool controlZ : {false, true}) {
      for (int round = 0; round < 3; ++round) {
        const std::string text = randomText(&random, 1500, strays, controlZ);
        const std::string expected = loadedTable("\xEF\xBB\xBF" + text, size_t{256} << 10, 0);
        ASSERT_EQ(expected.find("error"), std::string::npos) << expected.substr(0, 200);
        for (const bool bigEndian : {false, true}) {
          std::string bytes = (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + utf16Bytes(text, bigEndian);
          if (round == 1) bytes += 'x';  // an odd last byte is no unit
          for (const size_t batchBytes : {size_t{64}, size_t{1000}, size_t{4096}}) {
            for (const size_t helpers : {size_t{1}, size_t{3}, size_t{8}}) {
              ASSERT_EQ(loadedTable(bytes, batchBytes, helpers), expected)
                  << "strays " << strays << ", Ctrl-Z " << controlZ << ", round " << round
                  << ", big endian " << bigEndian << ", batch " << batchBytes << ", helpers "
                  << helpers;
            }
          }
        }
      }
    }
  }
}

// Narrow files of every kind in blocks against the same bytes in one
// batch, which BatchReader reads in turn: marked UTF-8; without a mark and
// with every cell of the first line quoted (cells quoted as in a marked
// file); without a mark otherwise (a quote is a character like any other,
// every LF ends a line); and without a mark read as UTF-8 where all of it
// is well-formed, in code page 1252 where the system has it, once so and
// once with a Latin-1 byte at its end (the file is then read again in the
// charset).
TEST(BlockReads, NarrowFilesInBlocksReadAsTheSameBytesReadInTurn) {
  const bool cp1252 = platform::useNarrowCharsetForTesting("WINDOWS-1252") ||
                      platform::useNarrowCharsetForTesting("1252");
  struct Form {
    const char* name;
    const char* mark;
    bool quotedHeader;
    UnmarkedText unmarked;
    const char* tail;
    int readings;  // at least
  };
  const Form forms[] = {
      {"marked UTF-8", "\xEF\xBB\xBF", false, UnmarkedText::kCharset, "", 1},
      {"quoted header", "", true, UnmarkedText::kCharset, "", 1},
      {"plain", "", false, UnmarkedText::kCharset, "", 1},
      {"UTF-8 when well-formed", "", false, UnmarkedText::kUtf8WhenWellFormed, "", 1},
      {"Latin-1 at the end", "", true, UnmarkedText::kUtf8WhenWellFormed, "\nBj\xF8rn\t2\n", 2},
  };
  const std::string header = "Id\tName\tNote\n";
  // Loads of each form whose last reading was in blocks (a Ctrl-Z, a
  // stray quote or many wrong guesses make it one in turn).
  int inBlocks[std::size(forms)] = {};
  std::mt19937 random(3705);
  for (const bool strays : {false, true}) {
    for (const bool controlZ : {false, true}) {
      for (int round = 0; round < 2; ++round) {
        const std::string text = randomText(&random, 1500, strays, controlZ);
        for (const Form& form : forms) {
          const std::string bytes =
              form.mark +
              (form.quotedHeader ? "\"Id\"\t\"Name\"\t\"Note\"\n" + text.substr(header.size())
                                 : text) +
              form.tail;
          const std::string expected =
              loadedTable(bytes, bytes.size() + 1, 1, nullptr, nullptr, form.unmarked);
          ASSERT_EQ(expected.find("error"), std::string::npos) << expected.substr(0, 200);
          for (const size_t batchBytes : {size_t{64}, size_t{1000}, size_t{4096}}) {
            for (const size_t helpers : {size_t{1}, size_t{3}, kMaxParseHelpers}) {
              LoadReport report;
              ASSERT_EQ(loadedTable(bytes, batchBytes, helpers, &report, nullptr, form.unmarked),
                        expected)
                  << form.name << ", strays " << strays << ", Ctrl-Z " << controlZ << ", round "
                  << round << ", batch " << batchBytes << ", helpers " << helpers;
              EXPECT_GE(report.readings, form.readings) << form.name;
              if (report.lastInBlocks) ++inBlocks[&form - forms];
              // Where no cell is quoted nothing is guessed, and a line longer
              // than a block is read on to its end: no block is read again.
              const bool quoting = *form.mark != '\0' || form.quotedHeader;
              if (!quoting) {
                EXPECT_EQ(report.blocksReadAgain, 0) << form.name;
              }
            }
          }
        }
      }
    }
  }
  for (const Form& form : forms) EXPECT_GT(inBlocks[&form - forms], 10) << form.name;
  if (cp1252) platform::useNarrowCharsetForTesting(nullptr);
}

// Where the charset does not read ASCII as itself (SHIFT_JIS: a backslash
// is a yen sign), blocks that read an undecided file as UTF-8 would read
// its ASCII otherwise than the reading in turn, which keeps the charset
// until the first byte above 0x7F: such a file is read in turn. Decided
// files, and any file read in the charset, still go in blocks.
TEST(BlockReads, UndecidedTextGoesInBlocksOnlyWhereTheCharsetReadsAsciiAsItself) {
  if (!platform::useNarrowCharsetForTesting("SHIFT_JIS")) GTEST_SKIP() << "no SHIFT_JIS here";
  std::string text = "Id\tPath\n";
  for (int row = 0; row < 400; ++row) text += std::to_string(row) + "\tC:\\dir\\file~1\n";
  for (const UnmarkedText unmarked : {UnmarkedText::kUtf8WhenWellFormed, UnmarkedText::kCharset}) {
    LoadReport report;
    const std::string table = loadedTable(text, 512, 3, &report, nullptr, unmarked);
    EXPECT_NE(table.find("\xC2\xA5"), std::string::npos) << table.substr(0, 100);  // the yen sign
    EXPECT_EQ(report.lastInBlocks, unmarked == UnmarkedText::kCharset);
  }
  platform::useNarrowCharsetForTesting(nullptr);
}

// The text of BlockReads.ParitiesGuessedOrPassedOn: `rows` rows whose
// second cell is quoted, and in the rows from `breaksFrom` on, every
// `breakEvery`-th, a line break inside it followed by a long stretch
// without quotes (a block that starts there is guessed wrong).
std::string quotedText(int rows, int breaksFrom, int breakEvery) {
  std::string text = "Id\tNote\tText\n";
  for (int row = 0; row < rows; ++row) {
    const bool lineBreak = row >= breaksFrom && breakEvery > 0 && row % breakEvery == 0;
    text += std::to_string(row) + "\t\"a \"\"b\"\"" +
            (lineBreak ? "\r\nc" + std::string(60, 'c') : std::string(" c")) +
            "\tlong\"\tplain words\n";
  }
  return text;
}

// How the parity at each block's start is found. Guessed where the first
// batch has no quoted cell with a line end: a file without any is read
// once, in blocks, no block again; one whose line breaks in cells start
// later has the blocks cut on a wrong guess read again, and with many of
// them it is read again in turn. Passed on from block to block where the
// first batch has one: read once, in blocks. Always the same table as the
// text read in turn.
TEST(BlockReads, ParitiesGuessedOrPassedOn) {
  struct Case {
    int breaksFrom;
    int breakEvery;
    int readings;
    bool lastInBlocks;
    bool guessed;
    bool blocksReadAgain;
  };
  const Case cases[] = {
      {0, 0, 1, true, true, false},        // no line break in a cell: guessed, all right
      {2000, 40, 1, true, true, true},     // a few, after the first batch: some read again
      {0, 40, 1, true, false, false},      // a few from the first batch on: passed on
      {2000, 3, 2, false, false, false},   // many: guessing given up, read in turn
      {0, 3, 1, true, false, false},       // many in the first batch: the same
  };
  for (const Case& c : cases) {
    const std::string text = quotedText(6000, c.breaksFrom, c.breakEvery);
    const std::string expected = loadedTable("\xEF\xBB\xBF" + text, size_t{256} << 10, 0);
    const std::string bytes = "\xFF\xFE" + utf16Bytes(text, false);
    for (const size_t helpers : {size_t{1}, size_t{4}}) {
      LoadReport report;
      EXPECT_EQ(loadedTable(bytes, 8192, helpers, &report), expected) << c.breaksFrom;
      EXPECT_EQ(report.readings, c.readings) << c.breaksFrom << " " << c.breakEvery;
      EXPECT_EQ(report.lastInBlocks, c.lastInBlocks) << c.breaksFrom << " " << c.breakEvery;
      EXPECT_EQ(report.guessed, c.guessed) << c.breaksFrom << " " << c.breakEvery;
      EXPECT_EQ(report.blocksReadAgain > 0, c.blocksReadAgain)
          << c.breaksFrom << " " << c.breakEvery << " " << report.blocksReadAgain;
    }
  }
}

// A wrong guess after which no record starts again: the block's search
// for its end would run to the file's end, which must count as taking the
// guess, or the rows after it would be stored twice; it gives up after a
// block, and so does the search past a plain line longer than a block,
// whose guess was right. Here the quoted cell is longer than a block, so
// that a boundary falls after the LF inside it.
TEST(BlockReads, AWrongGuessThatRunsToTheEndIsFound) {
  for (const int pad : {0, 3, 7, 10, 20, -1}) {
    std::string text = "Id\tNote\n";
    for (int row = 0; row < 30; ++row) text += std::to_string(row) + "\tplain\n";
    if (pad >= 0) {
      text += std::string(pad, 'p') + "\t\"q\n" + std::string(48, 'b') + "\"\n";
    } else {
      text += "long\t" + std::string(500, 'L') + "\n";
    }
    for (int row = 0; row < 10; ++row) text += "after" + std::to_string(row) + "\tplain\n";
    const std::string expected = loadedTable("\xEF\xBB\xBF" + text, size_t{256} << 10, 0);
    for (const size_t helpers : {size_t{1}, size_t{2}}) {
      EXPECT_EQ(loadedTable("\xFF\xFE" + utf16Bytes(text, false), 64, helpers), expected)
          << pad << " " << helpers;
    }
  }
}

// A reader whose blocks before are not read yet counts their quotes
// itself, and their own readers, coming later, take its counts: blocks cut
// last to first, one at a time, hold the same records in file order as the
// text, each once, in both byte orders.
TEST(BlockReads, AReaderCountsTheBlocksBeforeItself) {
  std::mt19937 random(3704);
  const std::string text = randomText(&random, 400, false, false);
  const size_t headerUnits = text.find('\n') + 1;  // the header line is ASCII
  const std::u16string units = testing::utf16(text).substr(headerUnits);
  for (const bool bigEndian : {false, true}) {
    TempFile file((bigEndian ? "\xFE\xFF" : "\xFF\xFE") + utf16Bytes(text, bigEndian));
    const std::u16string path = file.widePath();
    platform::ReadFile reader;
    ASSERT_TRUE(reader.open(path.data(), path.size()));
    BlockText form;
    form.bigEndian = bigEndian;
    BlockReads blocks(&reader, 2 + 2 * headerUnits, 64, reader.sizeHint(), form, nullptr,
                      /*guessing=*/false);
    ASSERT_GT(blocks.blockCount(), 100u);
    std::vector<std::u16string> cut(blocks.blockCount());
    for (uint64_t k = blocks.blockCount(); k-- > 0;) {
      BlockTask task(k, k + 1 == blocks.blockCount());
      LineBatch batch;
      blocks.fill(&task, &batch);
      std::u16string_view rest;
      QuotedCellList quoted;
      if (batch.takeRest(&rest, &quoted)) cut[k] = std::u16string(rest);
    }
    std::u16string joined;
    for (const std::u16string& piece : cut) joined += piece;
    EXPECT_EQ(joined, units) << "big endian " << bigEndian;
  }
}

// With no helper thread the loading thread reads and parses every block
// itself; with helpers refused part of the way, the rest share them. UTF-16
// and narrow files alike.
TEST(BlockReads, FewerThreadsThanAskedForReadTheSameBlocks) {
  std::mt19937 random(3702);
  const std::string text = randomText(&random, 3000, false, false);
  const std::string marked = "\xEF\xBB\xBF" + text;
  // A UTF-16 file against its text as marked UTF-8; narrow ones, marked and
  // plain (quotes are characters), against themselves in one batch.
  const std::pair<std::string, std::string> forms[] = {
      {"\xFF\xFE" + utf16Bytes(text, false), marked}, {marked, marked}, {text, text}};
  for (const auto& [bytes, reference] : forms) {
    const std::string expected = loadedTable(reference, reference.size() + 1, 1);
    for (const int granted : {0, 1, 2}) {
      platform::refuseHelperRunsAfter(granted);
      const std::string table = loadedTable(bytes, 512, 8);
      platform::refuseHelperRunsAfter(-1);
      EXPECT_EQ(table, expected) << granted << " granted, " << bytes.size() << " bytes";
    }
  }
}

// A stop at any moment of a load in blocks ends it without a table, or
// comes too late and the table is whole; no thread is left waiting for a
// block that nobody reads. UTF-16 and narrow files alike.
TEST(BlockReads, AStopAtAnyMomentEndsTheLoad) {
  std::mt19937 random(3703);
  const std::string text = randomText(&random, 20000, false, false);
  const std::string marked = "\xEF\xBB\xBF" + text;
  const std::string expectedMarked = loadedTable(marked, marked.size() + 1, 1);
  const std::string expectedPlain = loadedTable(text, text.size() + 1, 1);
  int stopped = 0;
  for (int delay = 0; delay < 120; ++delay) {
    // UTF-16 and marked UTF-8 against the marked text, plain against itself.
    const int form = delay % 3;
    const std::string bytes = form == 0   ? "\xFF\xFE" + utf16Bytes(text, false)
                              : form == 1 ? marked
                                          : text;
    const std::string& expected = form == 2 ? expectedPlain : expectedMarked;
    std::atomic<bool> stop{false};
    std::thread stopper([&stop, delay] {
      std::this_thread::sleep_for(std::chrono::microseconds(50 * (delay / 3)));
      stop.store(true);
    });
    const std::string table = loadedTable(bytes, 2048, 4, nullptr, &stop);
    stopper.join();
    if (table == "stopped") {
      ++stopped;
    } else {
      EXPECT_EQ(table, expected) << delay;
    }
  }
  EXPECT_GT(stopped, 0);
}

}  // namespace
}  // namespace tabulo
