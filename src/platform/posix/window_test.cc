// The POSIX window layer against peers that misbehave: one that connects and
// sends nothing, one that announces a body of 4 GiB, and connections that
// arrive while the process has no descriptors left. None may stop the window
// or hold its destruction.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace tabulo::platform {
namespace {

void countMessages(void* count, uintptr_t, const void*, uint32_t) {
  static_cast<std::atomic<int>*>(count)->fetch_add(1);
}

// A raw connection to a window's socket (see docs/posix-windows.md).
int connectRaw(WindowHandle window) {
  const char* dir = std::getenv("TABULO_WINDOW_DIR");
  const std::string path = std::string(dir != nullptr ? dir : "") + "/w" + std::to_string(window) + ".sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(PosixWindows, SilentAndOversizedPeersAreDropped) {
  testing::useFreshWindowDirectory();
  ASSERT_NE(std::getenv("TABULO_WINDOW_DIR"), nullptr);
  std::atomic<int> count{0};
  MessageWindow window;
  ASSERT_TRUE(window.create("TabuloPeerTest", "peers", 0, countMessages, &count));

  const int silent = connectRaw(window.handle());
  ASSERT_GE(silent, 0);
  const int oversized = connectRaw(window.handle());
  ASSERT_GE(oversized, 0);
  const uint32_t header[4] = {0x4D574254, 0xFFFFFFFFu, 0, 0};  // magic, 4 GiB, tag
  ASSERT_EQ(send(oversized, header, sizeof(header), MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(header)));

  // Both are dropped in turn; the window then serves a real sender.
  const char bytes[] = "after";
  EXPECT_TRUE(sendCopyData(window.handle(), 1, bytes, 5));
  EXPECT_EQ(count.load(), 1);
  close(silent);
  close(oversized);

  // Destruction does not wait for a peer that sends nothing.
  const int another = connectRaw(window.handle());
  ASSERT_GE(another, 0);
  window.destroy();
  close(another);
}

TEST(PosixWindows, AcceptGoesOnAfterDescriptorsRanOut) {
  testing::useFreshWindowDirectory();
  std::atomic<int> count{0};
  MessageWindow window;
  ASSERT_TRUE(window.create("TabuloPeerTest", "descriptors", 0, countMessages, &count));
  // The client's socket is made first; then the process runs out of
  // descriptors, so the window's accept fails with EMFILE for a while.
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(client + 1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  for (int fd; (fd = dup(0)) >= 0;) fillers.push_back(fd);

  const char* dir = std::getenv("TABULO_WINDOW_DIR");
  const std::string path =
      std::string(dir) + "/w" + std::to_string(window.handle()) + ".sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  usleep(200000);  // the window's accept fails meanwhile

  for (int fd : fillers) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  const uint32_t header[4] = {0x4D574254, 2, 7, 0};
  ASSERT_EQ(send(client, header, sizeof(header), MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(header)));
  ASSERT_EQ(send(client, "ok", 2, MSG_NOSIGNAL), 2);
  char ack = 0;
  EXPECT_EQ(recv(client, &ack, 1, 0), 1);
  close(client);
  EXPECT_EQ(count.load(), 1);
  const char bytes[] = "again";
  EXPECT_TRUE(sendCopyData(window.handle(), 1, bytes, 5));
  EXPECT_EQ(count.load(), 2);
}

}  // namespace
}  // namespace tabulo::platform
