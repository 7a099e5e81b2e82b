// Faults injected while tables load and commands run: reads that fail in
// the middle of a file, and memory that runs out at every allocation in
// turn. The engine ends up empty or consistent, never half-built, and the
// module reports the failure with a code.
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "boundary/exports.h"
#include "boundary/module.h"
#include "engine/table_engine.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "platform/string_buffer.h"
#include "support/allocation_failure.h"
#include "support/fixtures.h"
#include "support/requests.h"

namespace tabulo {
namespace {

using testing::TempFile;

std::string sampleTable(int rows) {
  std::string text = "Title\tPrice\tGenre\n";
  for (int i = 0; i < rows; ++i) {
    text += "Book number " + std::to_string(i) + " about war\t" + std::to_string(i % 40) +
            ".25\t" + (i % 3 == 0 ? "fantasy" : "history") + "\n";
  }
  return text;
}

// Everything the engine exposes of its table, as one text.
std::string snapshot(const TableEngine& engine) {
  std::string text = std::to_string(engine.fieldCount()) + "/" + std::to_string(engine.rowCount());
  for (int32_t r = 0; r < engine.rowCount(); ++r) {
    for (int32_t f = 0; f < engine.fieldCount(); ++f) text += "|" + testing::utf8(engine.cellText(r, f));
  }
  return text;
}

// Loads `file` once for each budget with every read failing after that
// many bytes: each load throws and leaves the engine empty.
void expectReadsFailingFailTheLoad(const TempFile& file, std::initializer_list<int64_t> budgets) {
  for (const int64_t budget : budgets) {
    TableEngine engine;
    platform::failReadsAfter(budget);
    EXPECT_THROW(engine.load(WideString(file.widePath().c_str())), std::runtime_error) << budget;
    platform::failReadsAfter(-1);
    EXPECT_EQ(snapshot(engine), "0/0") << budget;
  }
}

// A read error in the middle of a file fails the load: the engine is left
// empty, never holding the part before the error as if it were the table.
TEST(FailureInjection, AReadErrorFailsTheLoad) {
  const std::string bytes = sampleTable(50);
  TempFile file(bytes);
  const auto size = static_cast<int64_t>(bytes.size());
  expectReadsFailingFailTheLoad(file, {0, 5, 18, 40, 41, 700, size - 1});
}

// A NUMRange criterion on Price, whose find reads the column into numbers.
void addPriceRange(TableEngine* engine) {
  engine->addRange(WideString(u"Price"), WideString(u"3"), WideString(u"9"),
                   WideString(u"NUMRange"), WideString(u"true"));
}

// Runs a load and a find with a number range with the Nth allocation
// failing, for N = 1, 2, ... until both get through; each failure must
// leave the engine empty or without results, and able to load again.
// `parseHelpers` as TableEngine::setHelperThreads takes it.
void loadWithEveryAllocationFailing(const std::string& bytes, int64_t step,
                                    size_t parseHelpers = 0) {
  TempFile file(bytes);
  const WideString path(file.widePath().c_str());
  TableEngine reference;
  ASSERT_EQ(reference.load(path), 0);
  const std::string whole = snapshot(reference);
  addPriceRange(&reference);
  ASSERT_EQ(reference.find(), 0);
  for (int64_t nth = 1;; nth += step) {
    TableEngine engine;
    engine.setHelperThreads(parseHelpers);
    bool threw = false;
    testing::failAllocation(nth);
    try {
      engine.load(path);
      addPriceRange(&engine);
      engine.find();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool failed = testing::allocationFailed();
    testing::failAllocation(0);
    if (!threw) {
      // Nothing failed, or only the number column, which a find can do
      // without.
      EXPECT_EQ(snapshot(engine), whole);
      EXPECT_EQ(engine.resultSet(), reference.resultSet()) << nth;
      ASSERT_EQ(engine.find(), 0);
      EXPECT_EQ(engine.resultSet(), reference.resultSet()) << nth;
      if (!failed) break;
      continue;
    }
    EXPECT_EQ(engine.rowCount() == 0 || engine.found() == 0, true) << nth;
    ASSERT_EQ(engine.load(path), 0);
    ASSERT_EQ(snapshot(engine), whole) << nth;
    ASSERT_LT(nth, 200000) << "the load never got through";
  }
}

TEST(FailureInjection, MemoryRunningOutDuringASmallLoad) {
  loadWithEveryAllocationFailing(sampleTable(200), 1);
}

TEST(FailureInjection, MemoryRunningOutDuringATwoThreadLoadAndFind) {
  // More than one read batch, so a second thread parses and scans too.
  loadWithEveryAllocationFailing(sampleTable(70000), 7);
}

TEST(FailureInjection, MemoryRunningOutDuringALoadWithFourHelpers) {
  loadWithEveryAllocationFailing(sampleTable(70000), 11, 4);
}

// A UTF-16 file and a narrow one, whose helpers read their own blocks of
// them at fixed offsets; one with a Ctrl-Z near its end is read a second
// time in turn. A read error or memory running out in any block fails the
// load as a whole.
TEST(FailureInjection, AFileReadInBlocks) {
  for (const bool units : {true, false}) {
    for (const bool controlZ : {false, true}) {
      std::string text = sampleTable(70000);
      if (controlZ) text += "\x1A" "after\t1\tx\n";
      const std::string bytes = units ? "\xFF\xFE" + testing::utf16Bytes(text, false) : text;
      TempFile file(bytes);
      const auto size = static_cast<int64_t>(bytes.size());
      expectReadsFailingFailTheLoad(file, {size / 3, size / 2, size - 1});
      if (controlZ) expectReadsFailingFailTheLoad(file, {size + size / 2});
      loadWithEveryAllocationFailing(bytes, 11, 4);
    }
  }
}

// A file without a mark that starts as well-formed UTF-8 and ends in a
// Latin-1 byte is read a second time, in the charset: a read error or
// memory running out in either reading fails the load as a whole.
TEST(FailureInjection, AFileReadAgainInTheCharset) {
  if (!platform::useNarrowCharsetForTesting("WINDOWS-1252") &&
      !platform::useNarrowCharsetForTesting("1252")) {
    GTEST_SKIP() << "no code page 1252 here";
  }
  const std::string bytes = "Title\tPrice\nZo\xC3\xAB\t1\n" + sampleTable(40).substr(18) + "Bj\xF8rn\t2\n";
  TempFile file(bytes);
  const auto size = static_cast<int64_t>(bytes.size());
  expectReadsFailingFailTheLoad(file, {size - 1, size, size + 5, 2 * size - 1});
  loadWithEveryAllocationFailing(bytes, 1);
  TableEngine engine;
  ASSERT_EQ(engine.load(WideString(file.widePath().c_str())), 0);
  EXPECT_EQ(testing::utf8(engine.cellText(0, 0)), "Zo\xC3\x83\xC2\xAB");  // ZoÃ«
  platform::useNarrowCharsetForTesting(nullptr);
}

// A marked file with quoted cells whose later batches are cut by the
// parity of their quotes, where a quote inside a plain cell makes a cut
// fall inside a quoted cell: the file is read a second time, quote by
// quote. A read error or memory running out in either reading fails the
// load as a whole. The first reading, in blocks on several threads, reads
// at least the first batch and at most about twice the file, depending on
// where the threads are when the miss is found; the second reads the file
// once: a load with a budget of less than the file and the first batch
// fails, one with four times the file gets through, and every one between
// either fails or loads the whole table.
TEST(FailureInjection, AQuotedFileReadAgainQuoteByQuote) {
  std::string bytes = "\xEF\xBB\xBFTitle\tPrice\tNote\n";
  for (int i = 0; i < 30000; ++i) {
    bytes += std::string(i % 5000 == 7 ? "Bo\"ok " : "Book ") + std::to_string(i) + "\t" +
             std::to_string(i % 40) + ".25\t\"x\r\ny\"\"\"\n";
  }
  TempFile file(bytes);
  const auto size = static_cast<int64_t>(bytes.size());
  expectReadsFailingFailTheLoad(file, {size / 2, size - 1, size, size + 5});
  const std::string whole = [&file] {
    TableEngine engine;
    EXPECT_EQ(engine.load(WideString(file.widePath().c_str())), 0);
    return snapshot(engine);
  }();
  for (const int64_t budget : {size + size / 2, 2 * size - 1, 2 * size + size / 2, 4 * size}) {
    TableEngine engine;
    platform::failReadsAfter(budget);
    bool failed = false;
    try {
      engine.load(WideString(file.widePath().c_str()));
    } catch (const std::runtime_error&) {
      failed = true;
    }
    platform::failReadsAfter(-1);
    const std::string loaded = snapshot(engine);
    EXPECT_TRUE(failed ? loaded == "0/0" : loaded == whole) << budget << " failed " << failed;
    if (budget == 4 * size) {
      EXPECT_FALSE(failed);
    }
  }
  loadWithEveryAllocationFailing(bytes, 5);
  TableEngine engine;
  ASSERT_EQ(engine.load(WideString(file.widePath().c_str())), 0);
  ASSERT_EQ(engine.rowCount(), 30000);
  EXPECT_EQ(testing::utf8(engine.cellText(5007, 0)), "Bo\"ok 5007");
  EXPECT_EQ(testing::utf8(engine.cellText(29999, 2)), "x y\"");
}

// One synchronous request through the exports; with `nth` > 0 the nth
// allocation inside the call (operator new or a string buffer) fails, and
// *failed tells whether the call came that far.
std::pair<int32_t, std::u16string> dispatchFailingAt(const std::u16string& text, int64_t nth,
                                                     bool* failed = nullptr) {
  char16_t* request = platform::allocStringBuffer(text.data(), static_cast<uint32_t>(text.size()));
  char16_t* results = nullptr;
  testing::failAllocation(nth);
  const int32_t code =
      DispatchSync(platform::toHost(request), reinterpret_cast<platform::HostUnit**>(&results));
  if (failed != nullptr) *failed = testing::allocationFailed();
  testing::failAllocation(0);
  std::u16string out(results != nullptr ? results : u"");
  platform::freeStringBuffer(results);
  platform::freeStringBuffer(request);
  return {code, out};
}

TEST(FailureInjection, TheModuleReportsACodeAndTheAliasLivesOn) {
  testing::useFreshWindowDirectory();
  TempFile file(sampleTable(100));
  Module module;
  ASSERT_EQ(OnLoad(platform::toHost(const_cast<char16_t*>(u"lib"))), 0);
  const std::u16string load = testing::request(u"lib.load", {u"", u"path", file.widePath()});
  const std::u16string count = testing::request(u"lib.rowCount", {u"", u"result", u"n"});
  int failures = 0;
  for (int64_t nth = 1; nth < 400; nth += 3) {
    const int32_t code = dispatchFailingAt(load, nth).first;
    EXPECT_TRUE(code == 0 || code == -1) << nth << ": " << code;
    if (code == -1) ++failures;
    const auto [countCode, rows] = dispatchFailingAt(count, 0);
    EXPECT_EQ(countCode, 0);
    const auto decoded = testing::decode(rows);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_TRUE(decoded[1] == u"100" || decoded[1] == u"0") << nth;
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(dispatchFailingAt(load, 0).first, 0);
  EXPECT_EQ(testing::decode(dispatchFailingAt(count, 0).second)[1], u"100");
}

// Every allocation of a window request in turn, string buffers included:
// each ends with 0 (the failure hit nothing that mattered) or -1, the caller's
// results are either untouched or whole, and the alias answers afterwards.
TEST(FailureInjection, EveryAllocationOfAWindowInTurn) {
  testing::useFreshWindowDirectory();
  TempFile file(sampleTable(30));
  Module module;
  ASSERT_EQ(OnLoad(platform::toHost(const_cast<char16_t*>(u"lib"))), 0);
  ASSERT_EQ(dispatchFailingAt(testing::request(u"lib.load", {u"", u"path", file.widePath()}), 0).first, 0);
  const std::u16string browse = testing::request(
      u"lib.browse", {u"", u"start", u"0", u"count", u"30", u"result", u"rows"});
  const auto [wholeCode, whole] = dispatchFailingAt(browse, 0);
  ASSERT_EQ(wholeCode, 0);
  int failures = 0;
  bool reachedTheEnd = false;
  for (int64_t nth = 1; nth < 2000 && !reachedTheEnd; ++nth) {
    bool failed = false;
    const auto [code, results] = dispatchFailingAt(browse, nth, &failed);
    reachedTheEnd = !failed;
    ASSERT_TRUE(code == 0 || code == -1) << nth << ": " << code;
    if (code == -1) ++failures;
    if (code == 0) {
      EXPECT_TRUE(results == whole) << nth;
    }
    EXPECT_EQ(dispatchFailingAt(browse, 0).second, whole) << nth;
  }
  EXPECT_TRUE(reachedTheEnd);
  EXPECT_GT(failures, 0);
}

// The value of a synchronous request's only output, "" when it has none.
std::u16string outputOf(const std::u16string& request, int32_t* code = nullptr) {
  const auto [result, list] = dispatchFailingAt(request, 0);
  if (code != nullptr) *code = result;
  const std::vector<std::u16string> decoded = testing::decode(list);
  return decoded.size() >= 2 ? decoded[1] : u"";
}

// Everything an alias shows through the exports: its fields, counts, every
// result row and every row, asked for with no failure armed. Every request
// must answer, and the result set must lie within the table.
std::u16string aliasState(const std::u16string& alias) {
  int32_t code = 0;
  const std::u16string fields = outputOf(testing::request(alias + u".fields", {u"", u"result", u"v"}), &code);
  EXPECT_EQ(code, 0);
  const std::u16string rows = outputOf(testing::request(alias + u".rowCount", {u"", u"result", u"v"}));
  const std::u16string found = outputOf(testing::request(alias + u".found", {u"", u"result", u"v"}));
  EXPECT_LE(std::stoll(testing::utf8(found)), std::stoll(testing::utf8(rows))) << "found over rowCount";
  const std::u16string results = outputOf(testing::request(
      alias + u".results", {u"", u"start", u"0", u"count", u"100000000", u"result", u"v"}), &code);
  EXPECT_EQ(code, 0);
  const std::u16string browse = outputOf(testing::request(
      alias + u".browse", {u"", u"start", u"0", u"count", u"100000000", u"result", u"v"}), &code);
  EXPECT_EQ(code, 0);
  return fields + u"|" + rows + u"|" + found + u"|" + results + u"|" + browse;
}

// Every allocation of each operation on a loaded alias with criteria and
// results fails in turn, n = 1, 2, ... until one gets through. A failed
// reload leaves the alias as it was (refused before the command ran),
// empty, with no criteria and no results (it failed once begun), or with
// the new table whole (the load was done and only the answer failed), never
// half of any; a failed find leaves the table and no results or the ones
// before; a failed window changes nothing. Another alias is untouched.
TEST(FailureInjection, EveryAllocationOfEachOperationLeavesTheAliasConsistent) {
  // Under Wine a call's thread start costs milliseconds, and each step here
  // makes a dozen calls: there every seventh allocation fails in turn.
#if defined(TABULO_WINDOWS)
  constexpr int64_t kStep = 7;
#else
  constexpr int64_t kStep = 1;
#endif
  testing::useFreshWindowDirectory();
  TempFile small(sampleTable(100));
  TempFile large(sampleTable(40000));  // more than one batch: two threads
  Module module;
  for (const char16_t* alias : {u"lib", u"other"}) {
    ASSERT_EQ(OnLoad(platform::toHost(const_cast<char16_t*>(alias))), 0);
  }
  const auto load = [](const std::u16string& alias, const TempFile& file) {
    return testing::request(alias + u".load", {u"", u"path", file.widePath()});
  };
  ASSERT_EQ(dispatchFailingAt(load(u"other", small), 0).first, 0);
  const std::u16string other = aliasState(u"other");
  const std::u16string pattern = testing::request(
      u"lib.addPattern", {u"", u"fieldName", u"Title", u"pattern", u"*war*", u"matchType", u"Partial",
                          u"exclusive", u"true"});
  const std::u16string range = testing::request(
      u"lib.addRange", {u"", u"fieldName", u"Price", u"lowValue", u"3", u"highValue", u"9",
                        u"matchType", u"NUMRange", u"exclusive", u"false"});
  const std::u16string find = testing::request(u"lib.find", {u""});
  // Loads `file` into lib with criteria and their results; its state.
  const auto prepare = [&](const TempFile& file) {
    EXPECT_EQ(dispatchFailingAt(load(u"lib", file), 0).first, 0);
    EXPECT_EQ(dispatchFailingAt(pattern, 0).first, 0);
    EXPECT_EQ(dispatchFailingAt(range, 0).first, 0);
    EXPECT_EQ(dispatchFailingAt(find, 0).first, 0);
    return aliasState(u"lib");
  };
  const std::u16string emptyAlias = u"|0|0||";
  std::u16string loaded[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(dispatchFailingAt(load(u"lib", i == 0 ? small : large), 0).first, 0);
    loaded[i] = aliasState(u"lib");
  }
  enum Kind { kReload, kFind, kWindow };
  struct Operation {
    const char* name;
    const TempFile* before;
    std::u16string request;
    Kind kind;
    const std::u16string* reloaded;
  };
  const std::vector<Operation> operations = {
      {"reload to a larger table", &small, load(u"lib", large), kReload, &loaded[1]},
      {"reload to a smaller table", &large, load(u"lib", small), kReload, &loaded[0]},
      {"reload of the same table", &small, load(u"lib", small), kReload, &loaded[0]},
      {"find", &large, find, kFind, nullptr},
      {"results", &small, testing::request(u"lib.results", {u"", u"start", u"1", u"count", u"5",
                                                            u"result", u"v"}), kWindow, nullptr},
      {"results of fields", &small, testing::request(u"lib.results", {u"", u"start", u"0",
          u"fieldList", u"Price,Title", u"result", u"v"}), kWindow, nullptr},
      {"browse", &small, testing::request(u"lib.browse", {u"", u"start", u"3", u"count", u"50",
                                                          u"result", u"v"}), kWindow, nullptr},
      {"browse of fields", &large, testing::request(u"lib.browse", {u"", u"start", u"0",
          u"count", u"40000", u"fieldList", u"Genre", u"result", u"v"}), kWindow, nullptr},
  };
  for (const Operation& operation : operations) {
    const std::u16string before = prepare(*operation.before);
    const std::u16string whole = dispatchFailingAt(operation.request, 0).second;
    int failures = 0;
    for (int64_t nth = 1;; nth += kStep) {
      ASSERT_LT(nth, 5000) << operation.name << " never got through";
      prepare(*operation.before);
      bool failed = false;
      const auto [code, results] = dispatchFailingAt(operation.request, nth, &failed);
      const std::u16string after = aliasState(u"lib");
      SCOPED_TRACE(std::string(operation.name) + ", allocation " + std::to_string(nth));
      EXPECT_TRUE(code == 0 || code == -1) << code;
      if (code != 0) ++failures;
      switch (operation.kind) {
        case kReload:
          if (code == 0) {
            EXPECT_TRUE(after == *operation.reloaded);
          } else {
            // The third: the table came in whole, and only the call's
            // answer found no memory.
            EXPECT_TRUE(after == before || after == emptyAlias || after == *operation.reloaded)
                << "code " << code << ": " << testing::utf8(after.substr(0, 120));
          }
          break;
        case kFind:
          // The table stays; the results are the ones before or none.
          EXPECT_TRUE(after == before || after.substr(0, after.find(u'|', after.find(u'|') + 1)) ==
                                             before.substr(0, before.find(u'|', before.find(u'|') + 1)));
          break;
        case kWindow:
          EXPECT_TRUE(after == before);
          if (code == 0) {
            EXPECT_TRUE(results == whole);
          }
          break;
      }
      EXPECT_TRUE(aliasState(u"other") == other);
      if (!failed) break;
    }
    EXPECT_GT(failures, 0) << operation.name;
  }
}

}  // namespace
}  // namespace tabulo
