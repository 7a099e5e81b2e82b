/*
 * Drives the window layer end to end: creates windows, finds them through the child and sibling
 * walk, sends them copy-data and removes them. Handlers run on the window's own thread, so they
 * report back through atomics passed as the context. The slow-handler test is built only off
 * Windows.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/thread.h"
#include "support/fixtures.h"

namespace tabulo::platform {
namespace {

void countBytes(void* total, uintptr_t tag, const void*, uint32_t size) {
  // Adding the tag to the size checks both with one number: 5 bytes under tag 2 add 7.
  static_cast<std::atomic<uint64_t>*>(total)->fetch_add(size + tag);
}

TEST(Windows, SendListAndRemove) {
  testing::useFreshWindowDirectory();
  std::atomic<uint64_t> total{0};
  MessageWindow top;
  ASSERT_TRUE(top.create("TabuloWindowTest", "top", 0, countBytes, &total));
  MessageWindow child;
  ASSERT_TRUE(child.create("TabuloWindowChild", "child title", top.handle(), nullptr, nullptr));
  EXPECT_EQ(windowClassName(top.handle()), "TabuloWindowTest");
  EXPECT_EQ(windowTitle(child.handle()), "child title");
  EXPECT_EQ(firstChildWindow(top.handle()), child.handle());
  EXPECT_EQ(nextSiblingWindow(child.handle()), 0);
  bool listed = false;
  for (WindowHandle w = firstTopLevelWindow(); w != 0; w = nextSiblingWindow(w)) listed |= w == top.handle();
  EXPECT_TRUE(listed);
  const char bytes[6] = "hello";
  EXPECT_TRUE(sendCopyData(top.handle(), 2, bytes, 5));
  EXPECT_EQ(total.load(), 7u);  // delivered before the send returned
  [[maybe_unused]] const WindowHandle gone = top.handle();
  // The child goes first, since on Windows destroying a parent also destroys its child windows.
  child.destroy();
  top.destroy();
#if !defined(TABULO_WINDOWS)
  EXPECT_FALSE(sendCopyData(gone, 0, bytes, 5));
  EXPECT_EQ(windowClassName(gone), "");
#endif
}

#if !defined(TABULO_WINDOWS)
void answerTooLate(void* finished, uintptr_t, const void*, uint32_t) {
  // Outlasts the 5-second send deadline by 1.5 seconds, so the sender returns while the flag is
  // still false.
  sleepMilliseconds(6500);
  static_cast<std::atomic<bool>*>(finished)->store(true);
}

// A receiver whose handler runs past the deadline releases the sender
// before the handler ends; it has taken the message, so it was delivered.
TEST(Windows, ASenderIsNotHeldForEverByASlowHandler) {
  testing::useFreshWindowDirectory();
  // Declared before the window so that it outlives it: the window's destructor waits for the
  // handler, which still writes here after the send has returned.
  std::atomic<bool> finished{false};
  MessageWindow slow;
  ASSERT_TRUE(slow.create("TabuloSlow", "slow", 0, answerTooLate, &finished));
  EXPECT_TRUE(sendCopyData(slow.handle(), 0, "x", 1));
  EXPECT_FALSE(finished.load());
}
#endif

}  // namespace
}  // namespace tabulo::platform
