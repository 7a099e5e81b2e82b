// Faults injected while tables load and commands run: reads that fail in
// the middle of a file, and memory that runs out at every allocation in
// turn. The engine ends up empty or consistent, never half-built, and the
// module reports the failure with a code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/exports.h"
#include "boundary/module.h"
#include "engine/table_engine.h"
#include "platform/file.h"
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

TEST(FailureInjection, AReadErrorEndsTheTableWhereItHappens) {
  const std::string bytes = sampleTable(50);
  TempFile file(bytes);
  for (int64_t budget : {0, 5, 18, 40, 41, 700, static_cast<int>(bytes.size()) - 1}) {
    TempFile prefix(bytes.substr(0, static_cast<size_t>(budget)));
    TableEngine expected;
    ASSERT_EQ(expected.load(WideString(prefix.widePath().c_str())), 0);
    TableEngine engine;
    platform::failReadsAfter(budget);
    EXPECT_EQ(engine.load(WideString(file.widePath().c_str())), 0) << budget;
    platform::failReadsAfter(-1);
    EXPECT_EQ(snapshot(engine), snapshot(expected)) << budget;
  }
}

// Runs `load` with the Nth allocation failing, for N = 1, 2, ... until a
// load gets through; each failed load must leave the engine empty and able
// to load again.
void loadWithEveryAllocationFailing(const std::string& bytes, int64_t step) {
  TempFile file(bytes);
  const WideString path(file.widePath().c_str());
  TableEngine reference;
  ASSERT_EQ(reference.load(path), 0);
  const std::string whole = snapshot(reference);
  for (int64_t nth = 1;; nth += step) {
    TableEngine engine;
    bool threw = false;
    testing::failAllocation(nth);
    try {
      engine.load(path);
      engine.find();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    testing::failAllocation(0);
    if (!threw) {
      EXPECT_EQ(snapshot(engine), whole);
      break;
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

}  // namespace
}  // namespace tabulo
