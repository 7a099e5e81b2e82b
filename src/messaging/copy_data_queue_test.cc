/*
 * Checks that host events and trace lines reach a window in the right form and order, or not at
 * all. Typically a test opens a receiving window, builds a CopyDataQueue, which sendEvent and
 * traceLine reach through currentQueue(), and compares what the window got. The current queue and
 * the host window are module-wide state, so a queue has to leave scope before the next test
 * starts, and the test that sets the host window clears it again.
 */
#include "messaging/copy_data_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "codec/encoded_list.h"
#include "messaging/trace_monitor.h"
#include "platform/platform.h"
#include "support/event_sink.h"
#include "support/fixtures.h"

namespace tabulo {
namespace {

using testing::EventSink;

std::u16string units(const WideString& s) { return std::u16string(s.buffer(), s.length()); }

TEST(HostEvents, BodiesAreTagAndEncodedPair) {
  EventSink host;
  ASSERT_NE(host.handle(), 0);
  {
    CopyDataQueue queue;
    ASSERT_TRUE(queue.running());
    sendEvent(host.handle(), WideString(u"done"), WideString(u"0"), nullptr);
    sendEvent(host.handle(), WideString(u"x"), WideString(), nullptr);
    host.waitFor(2);
  }
  const auto messages = host.received();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].tag, 0u);
  EXPECT_EQ(messages[0].body,
            u"B9A8638E9F624A5796B7BAFF89AD132C0000000002000000000" u"4done00000000010");
  // The body is the 32-unit tag, a 10-digit count, then each text behind its own 10-digit length:
  // 32 + 10 + (10 + 4) + (10 + 1) = 67 units, which is 134 bytes with no terminator.
  EXPECT_EQ(messages[0].bytes, 134u);
  // An empty value still has its length field: 32 + 10 + (10 + 1) + 10 = 63 units.
  EXPECT_EQ(messages[1].body.size(), 63u);
  EXPECT_EQ(messages[1].bytes, 126u);
}

TEST(HostEvents, CollectingListKeepsPairsAndSendsNothing) {
  EventSink host;
  CopyDataQueue queue;
  MessageList collector(1);
  sendEvent(host.handle(), WideString(u"n"), WideString(u"42"), &collector);
  EXPECT_EQ(collector.count(), 1);
  QueuedMessage* pair = collector.popFront();
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(units(pair->target), u"n");
  EXPECT_EQ(units(pair->value), u"42");
  EXPECT_TRUE(pair->body.isEmpty());
  // popFront gave up the list's ownership, so the entry is freed here.
  delete pair;
  EXPECT_EQ(queue.pendingCount(), 0);
  EXPECT_TRUE(host.received().empty());
}

TEST(HostEvents, WithoutARunningQueueNothingIsQueued) {
  EventSink host;
  ASSERT_EQ(currentQueue(), nullptr);
  sendEvent(host.handle(), WideString(u"a"), WideString(u"b"), nullptr);
  // Absence cannot be waited for, so a wrongly sent message gets 20 ms to show up.
  platform::sleepMilliseconds(20);
  EXPECT_TRUE(host.received().empty());
}

TEST(HostEvents, BurstFromThreeThreadsArrivesInEachThreadsOrder) {
  EventSink host;
  CopyDataQueue queue;
  constexpr int kPerThread = 334;
  std::vector<std::thread> producers;
  for (int t = 0; t < 3; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        WideString value;
        value.format(u"%d", {i});
        sendEvent(host.handle(), WideString(std::u16string(1, u'a' + t).c_str()), value, nullptr);
      }
    });
  }
  for (auto& p : producers) p.join();
  const auto events = EventSink::events(host.waitFor(3 * kPerThread));
  ASSERT_EQ(events.size(), 3u * kPerThread);
  int next[3] = {0, 0, 0};
  // The threads interleave freely, so only the order within one target is checked: the events of
  // 'a' must carry 0, 1, 2 and so on, and a lost or swapped one breaks the match.
  for (const auto& [target, value] : events) {
    const int t = target[0] - u'a';
    EXPECT_EQ(value, testing::utf16(std::to_string(next[t]))) << "thread " << t;
    ++next[t];
  }
}

void slowHandler(void* counter, uintptr_t, const void*, uint32_t) {
  platform::sleepMilliseconds(2);
  ++*static_cast<std::atomic<int>*>(counter);
}

TEST(HostEvents, TeardownSendsWhatIsStillQueued) {
  testing::useFreshWindowDirectory();
  std::atomic<int> handled{0};
  platform::MessageWindow slow;
  ASSERT_TRUE(slow.create("SlowHost", "slow", 0, slowHandler, &handled));
  int pendingAtTeardown = 0;
  {
    CopyDataQueue queue;
    for (int i = 0; i < 50; ++i) sendEvent(slow.handle(), WideString(u"t"), WideString(u"v"), nullptr);
    // At 2 ms or more a message the worker needs at least 100 ms for all 50, so posting is
    // expected to outrun it and leave some for the destructor.
    pendingAtTeardown = queue.pendingCount();
  }
  EXPECT_GT(pendingAtTeardown, 0);
  EXPECT_EQ(handled.load(), 50);
}

TEST(TraceMonitor, FindsTheMonitorByItsLiteralsAndPassesOverTheHost) {
  EventSink decoy("MyThunderRT6FormDCHost", "decoy");
#if defined(TABULO_WINDOWS)
  // Window classes are case-insensitive on Windows: a wrong title instead.
  EventSink decoyChild("ThunderRT6PictureBoxDC", "6E6DA4175A7318616C930F664E20128F", decoy.handle());
#else
  EventSink decoyChild("thunderrt6pictureboxdc", "6E58EB8D0270E302BB61F09250C0B165", decoy.handle());
#endif
  EventSink hostLike(" ThunderRT6FormDC ", "host");
  EventSink hostChild("ThunderRT6PictureBoxDC", "6E58EB8D0270E302BB61F09250C0B165 ",
                      hostLike.handle());
  // hostLike matches because trimming drops the spaces around its class and after its child's
  // title. The decoy passes the frame test, which looks for the class part anywhere in the name,
  // but its child fails the exact comparison.
  EXPECT_EQ(findMonitor(), hostLike.handle());
  setHostWindow(hostLike.handle());
  EXPECT_EQ(findMonitor(), 0);  // the host window itself is never chosen
  EventSink monitor("ThunderRT6FormDC", "monitor");
  EventSink marker("ThunderRT6PictureBoxDC", "6E58EB8D0270E302BB61F09250C0B165", monitor.handle());
  EXPECT_EQ(findMonitor(), monitor.handle());
  {
    CopyDataQueue queue;
    traceLine(u"Punting.  #%d,  Error 0x%08x", {1, 8});
    monitor.waitFor(1);
  }
  setHostWindow(0);
  const auto messages = monitor.received();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].body,
            u"EC42B487ABC84B7596BAD352123F45DA" +
                units(encodeList({WideString(u"Text"), WideString(u"Punting.  #1,  Error 0x00000008")})));
}

TEST(TraceMonitor, WithoutAMonitorNothingIsQueued) {
  testing::useFreshWindowDirectory();
  CopyDataQueue queue;
  traceLine(u"Problem creating a thread!  Failure #%d", {1});
  // The queue is running, so the line has to be dropped for want of a monitor: sendTrace returns
  // before it calls post.
  EXPECT_EQ(queue.pendingCount(), 0);
}

}  // namespace
}  // namespace tabulo
