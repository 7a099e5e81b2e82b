// Thousands of calls of every command, synchronous and asynchronous, with
// aliases coming and going, tables reloaded and aliases unloaded while their
// commands run. After a warm-up round the process must hold no more threads,
// handles or committed memory than before: every thread, window, string and
// table the calls made has been given back. (The sanitizer builds check
// leaks their own way and keep memory in quarantine: skipped there.)
#include <string>
#include <vector>

#include "module/module_test_base.h"
#include "platform/resource_usage.h"
#include "platform/thread.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TABULO_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TABULO_SANITIZED_BUILD 1
#endif
#endif

namespace tabulo::testing {
namespace {

class SoakTest : public ModuleTest {
 protected:
  // One round: 30 passes over four aliases, each of every command.
  void round(EventSink* host, const TempFile& small, const TempFile& large) {
    for (int pass = 0; pass < 30; ++pass) {
      const std::u16string alias = u"soak" + utf16(std::to_string(pass % 4));
      const std::u16string& path = pass % 3 == 0 ? large.widePath() : small.widePath();
      module().onLoad(alias);
      call(alias + u".load", {u"", u"path", path});
      call(alias + u".fields", {u"", u"result", u"r"});
      call(alias + u".rowCount", {u"", u"result", u"r"});
      call(alias + u".maxRows", {u"", u"Number", u"50"});
      call(alias + u".addPattern", {u"", u"fieldName", u"Genre", u"pattern", u"fan*"});
      call(alias + u".addRange", {u"", u"fieldName", u"Price", u"lowValue", u"10",
                                  u"highValue", u"900", u"matchType", u"NUMRange"});
      call(alias + u".find", {u""});
      call(alias + u".found", {u"", u"result", u"r"});
      call(alias + u".results", {u"", u"start", u"0", u"count", u"20", u"result", u"r"});
      call(alias + u".browse", {u"", u"start", u"5", u"count", u"20", u"result", u"r"});
      call(alias + u".reset", {u""});
      call(alias + u".nosuchcommand", {u""});
      const std::u16string id = utf16(std::to_string(pass));
      module().dispatch(request(alias + u".load", {u"l" + id, u"path", path}));
      module().dispatch(request(alias + u".addPattern",
                                {u"p" + id, u"fieldName", u"Name", u"pattern", u"item1*"}));
      module().dispatch(request(alias + u".find", {u"f" + id}));
      module().dispatch(request(alias + u".results", {u"r" + id, u"count", u"5", u"result", u"rows"}));
      module().dispatch(request(alias + u".browse", {u"b" + id, u"count", u"5", u"result", u"rows"}));
      std::u16string value;
      module().get(u"Plugin_Aliases", &value);
      module().get(u"Plugin_Commands_Pending", &value);
      // Now and then an alias goes while its calls may still run, or stays
      // with its table unloaded.
      if (pass % 5 == 4) module().onUnload(alias);
      if (pass % 7 == 6) call(alias + u".unload", {u""});
    }
    // The round ends with no alias, so every reading sees the same state.
    for (int i = 0; i < 4; ++i) module().onUnload(u"soak" + utf16(std::to_string(i)));
    waitUntilIdle();
    host->drain();
  }

  void waitUntilIdle() {
    std::u16string pending;
    for (int i = 0; i < 1000; ++i) {
      if (module().get(u"Plugin_Commands_Pending", &pending) == 0 && pending == u"0") break;
      platform::sleepMilliseconds(10);
    }
    // The last worker unregisters itself just before it ends.
    platform::sleepMilliseconds(200);
  }
};

TEST_F(SoakTest, RoundsOfEveryCallHoldNothingMoreAfterWarmUp) {
#ifdef TABULO_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizers check leaks their own way";
#endif
  EventSink host;
  ASSERT_EQ(module().set(u"Plugin_Window", utf16(std::to_string(host.handle()))), 0);
  TempFile small(numberedTable(200));
  TempFile large(numberedTable(20000));
  round(&host, small, large);
  round(&host, small, large);
  const platform::ProcessHoldings before = platform::processHoldings();
  for (int i = 0; i < 4; ++i) round(&host, small, large);
  const platform::ProcessHoldings after = platform::processHoldings();
  // A leak of one thread, one handle or one table per call (thousands of
  // each) shows far beyond these margins; the margins allow for a thread or
  // handle of the system's that happens to be alive at one of the readings,
  // and for the heap's own caches (glibc keeps up to several megabytes in
  // the arenas of threads that have ended; a table is at least 8 MB of
  // chunks, so even one leaked table per round shows).
  EXPECT_LE(after.threads, before.threads + 2);
  EXPECT_LE(after.freshHandle, before.freshHandle + 64);
  EXPECT_LE(after.committedPrivateBytes, before.committedPrivateBytes + (size_t{16} << 20))
      << "before " << before.committedPrivateBytes << " after " << after.committedPrivateBytes;
  std::printf("soak: threads %llu -> %llu, fresh handle %llu -> %llu, committed %.1f -> %.1f MB\n",
              static_cast<unsigned long long>(before.threads),
              static_cast<unsigned long long>(after.threads),
              static_cast<unsigned long long>(before.freshHandle),
              static_cast<unsigned long long>(after.freshHandle),
              static_cast<double>(before.committedPrivateBytes) / 1e6,
              static_cast<double>(after.committedPrivateBytes) / 1e6);
}

}  // namespace
}  // namespace tabulo::testing
