// The POSIX window layer against peers that misbehave: one that connects and
// sends nothing, one that announces too big a body, one that never commits,
// a slow reader, a full backlog, a listener of another user, connections
// that arrive while the process has no descriptors left, and a directory
// path swapped under the layer. None may stop the window, hold a sender past
// its deadline, or get a message handled that its sender gave up.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"

namespace tabulo::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMagic = 0x4D574254;
// The sender's deadline is 5 s; a bound well above it, for loaded machines.
constexpr auto kGivesUpWithin = std::chrono::seconds(9);

void countMessages(void* count, uintptr_t, const void*, uint32_t) {
  static_cast<std::atomic<int>*>(count)->fetch_add(1);
}

std::string socketPath(WindowHandle window) {
  const char* dir = std::getenv("TABULO_WINDOW_DIR");
  return std::string(dir != nullptr ? dir : "") + "/w" + std::to_string(window) + ".sock";
}

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
}

// A raw connection to a window's socket (see docs/posix-windows.md).
int connectRaw(WindowHandle window, int flags = 0) {
  const sockaddr_un address = addressOf(socketPath(window));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool sendHeaderAndBody(int fd, uint64_t tag, const std::string& body) {
  const uint32_t header[4] = {kMagic, static_cast<uint32_t>(body.size()),
                              static_cast<uint32_t>(tag), static_cast<uint32_t>(tag >> 32)};
  return send(fd, header, sizeof(header), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(header)) &&
         send(fd, body.data(), body.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(body.size());
}

// One byte from the peer, or -1 at its end (or after two seconds).
int readByte(int fd) {
  pollfd ready{fd, POLLIN, 0};
  char byte = 0;
  if (poll(&ready, 1, 2000) != 1 || recv(fd, &byte, 1, 0) != 1) return -1;
  return byte;
}

// A whole delivery spoken by hand: message, "taken", commit, "handled".
bool deliverRaw(int fd, uint64_t tag, const std::string& body) {
  return sendHeaderAndBody(fd, tag, body) && readByte(fd) == 1 &&
         send(fd, "\1", 1, MSG_NOSIGNAL) == 1 && readByte(fd) == 1;
}

TEST(PosixWindows, SilentOversizedAndUncommittedPeersAreDropped) {
  testing::useFreshWindowDirectory();
  std::atomic<int> count{0};
  MessageWindow window;
  ASSERT_TRUE(window.create("TabuloPeerTest", "peers", 0, countMessages, &count));

  const int silent = connectRaw(window.handle());
  ASSERT_GE(silent, 0);
  const int oversized = connectRaw(window.handle());
  ASSERT_GE(oversized, 0);
  const uint32_t header[4] = {kMagic, 0xFFFFFFFFu, 0, 0};  // 4 GiB: above the limit
  ASSERT_EQ(send(oversized, header, sizeof(header), MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(header)));
  // A message that is never committed is taken but not handled.
  const int uncommitted = connectRaw(window.handle());
  ASSERT_GE(uncommitted, 0);
  ASSERT_TRUE(sendHeaderAndBody(uncommitted, 1, "never"));

  // Each is dropped in turn; the window then serves a real sender.
  const char bytes[] = "after";
  EXPECT_EQ(readByte(oversized), -1);  // hung up on, nothing taken
  EXPECT_EQ(readByte(uncommitted), 1);
  close(uncommitted);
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

  const sockaddr_un address = addressOf(socketPath(window.handle()));
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  usleep(200000);  // the window's accept fails meanwhile

  for (int fd : fillers) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(deliverRaw(client, 7, "ok"));
  close(client);
  EXPECT_EQ(count.load(), 1);
  const char bytes[] = "again";
  EXPECT_TRUE(sendCopyData(window.handle(), 1, bytes, 5));
  EXPECT_EQ(count.load(), 2);
}

// A window whose handler holds every message until released, recording tags.
struct HeldWindow {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::vector<uintptr_t> tags;

  static void handle(void* raw, uintptr_t tag, const void*, uint32_t) {
    auto* self = static_cast<HeldWindow*>(raw);
    std::unique_lock<std::mutex> lock(self->mutex);
    self->tags.push_back(tag);
    self->changed.notify_all();
    self->changed.wait_for(lock, std::chrono::seconds(30), [&] { return self->released; });
  }
  void waitForTags(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return tags.size() >= count; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// A sender waiting in the backlog of a busy window, and one that finds the
// backlog full, both give up within the deadline; the first one's message,
// though it lies in the socket when the window comes to it, is not handled.
TEST(PosixWindows, ASenderThatGaveUpIsNeverHandled) {
  testing::useFreshWindowDirectory();
  HeldWindow held;
  MessageWindow window;
  ASSERT_TRUE(window.create("TabuloPeerTest", "busy", 0, HeldWindow::handle, &held));
  const WindowHandle handle = window.handle();
  std::thread first([&] { EXPECT_TRUE(sendCopyData(handle, 1, "one", 3)); });
  held.waitForTags(1);

  auto start = Clock::now();
  EXPECT_FALSE(sendCopyData(handle, 2, "two", 3));  // connected, never taken
  EXPECT_LT(Clock::now() - start, kGivesUpWithin);

  std::vector<int> fillers;
  for (int fd; fillers.size() < 1000 && (fd = connectRaw(handle, SOCK_NONBLOCK)) >= 0;) {
    fillers.push_back(fd);
  }
  ASSERT_LT(fillers.size(), 1000u) << "the backlog never filled";
  start = Clock::now();
  EXPECT_FALSE(sendCopyData(handle, 3, "three", 5));  // no room to connect
  EXPECT_LT(Clock::now() - start, kGivesUpWithin);

  for (int fd : fillers) close(fd);
  held.release();
  first.join();
  EXPECT_TRUE(sendCopyData(handle, 4, "four", 4));
  window.destroy();
  EXPECT_EQ(held.tags, (std::vector<uintptr_t>{1, 4}));
}

// A 1 MiB message to a peer that reads 64 KiB every two seconds: the sender
// gives up within its one deadline, and the peer sees it go without commit.
TEST(PosixWindows, ASlowReaderCannotHoldTheSender) {
  testing::useFreshWindowDirectory();
  const WindowHandle handle = 77001;
  const sockaddr_un address = addressOf(socketPath(handle));
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  std::atomic<size_t> taken{0};
  std::atomic<bool> senderDone{false};
  std::thread reader([&] {
    const int peer = accept(listener, nullptr, nullptr);
    std::vector<char> chunk(64 * 1024);
    for (ssize_t got; !senderDone.load() && (got = recv(peer, chunk.data(), chunk.size(), 0)) > 0;) {
      taken.fetch_add(static_cast<size_t>(got));
      sleep(2);
    }
    close(peer);
  });
  const std::string body(1 << 20, 'x');
  const auto start = Clock::now();
  EXPECT_FALSE(sendCopyData(handle, 0, body.data(), static_cast<uint32_t>(body.size())));
  EXPECT_LT(Clock::now() - start, kGivesUpWithin);
  senderDone.store(true);
  reader.join();
  EXPECT_LT(taken.load(), body.size());
  close(listener);
  unlink(socketPath(handle).c_str());
}

// The sender checks who listens: to a socket of another user it sends
// nothing, even where it can connect (as root it can connect anywhere).
TEST(PosixWindows, NothingIsSentToAListenerOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  testing::useFreshWindowDirectory();
  const WindowHandle handle = 77002;
  const sockaddr_un address = addressOf(socketPath(handle));
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The credentials a peer sees are those of the listen() call.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    if (listen(listener, 4) != 0) _exit(3);
    if (write(report[1], "L", 1) != 1) _exit(4);
    const int peer = accept(listener, nullptr, nullptr);
    char buffer[64];
    const ssize_t got = recv(peer, buffer, sizeof(buffer), 0);
    _exit(got == 0 ? 0 : 1);  // 0: the sender hung up without a byte
  }
  char ready = 0;
  ASSERT_EQ(read(report[0], &ready, 1), 1);
  EXPECT_FALSE(sendCopyData(handle, 0, "secret", 6));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the listener received bytes";
  close(listener);
  close(report[0]);
  close(report[1]);
  unlink(socketPath(handle).c_str());
}

// The directory is held, not looked up again: after its path is renamed
// away and a new directory put in its place, windows still live in the one
// that was checked.
TEST(PosixWindows, TheHeldDirectoryOutlivesASwapOfItsPath) {
  namespace fs = std::filesystem;
  testing::useFreshWindowDirectory();
  std::atomic<int> count{0};
  MessageWindow first;
  ASSERT_TRUE(first.create("TabuloSwapTest", "before", 0, countMessages, &count));
  const fs::path path = std::getenv("TABULO_WINDOW_DIR");
  const fs::path moved = path.string() + "-moved";
  fs::rename(path, moved);
  fs::create_directory(path);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);

  MessageWindow second;
  const bool created = second.create("TabuloSwapTest", "after", 0, countMessages, &count);
  const std::string name = "w" + std::to_string(second.handle()) + ".sock";
  const bool inMoved = fs::exists(moved / name);
  const bool inNew = fs::exists(path / name);
  const bool sent = sendCopyData(second.handle(), 0, "x", 1);
  const std::string title = windowTitle(second.handle());
  second.destroy();
  first.destroy();
  fs::remove_all(path);
  fs::rename(moved, path);
  ASSERT_TRUE(created);
  EXPECT_TRUE(inMoved);
  EXPECT_FALSE(inNew);
  EXPECT_TRUE(sent);
  EXPECT_EQ(title, "after");
  EXPECT_EQ(count.load(), 1);
}

// Entries that a creation left without an info file (a process killed
// between bind and rename, a listen that failed) are removed once they are
// old and nobody listens or writes; a fresh one, and a live window's, stay.
TEST(PosixWindows, EntriesLeftByDeadCreatorsAreSwept) {
  namespace fs = std::filesystem;
  testing::useFreshWindowDirectory();
  std::atomic<int> count{0};
  MessageWindow live;
  ASSERT_TRUE(live.create("TabuloSweepTest", "live", 0, countMessages, &count));
  const fs::path dir = std::getenv("TABULO_WINDOW_DIR");
  auto boundSocket = [&](const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf((dir / name).string());
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(fd);  // bound, never listened on
  };
  auto age = [&](const std::string& name) {
    const timespec old[2] = {{0, UTIME_OMIT}, {time(nullptr) - 60, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  };
  boundSocket("w11.sock");
  age("w11.sock");
  boundSocket("w12.sock");  // fresh: perhaps a window being created
  std::ofstream(dir / "w13.info.tmp") << "2147483000\n0\nGone\n";
  age("w13.info.tmp");
  std::ofstream(dir / "w14.info.tmp") << getpid() << "\n0\nWriting\n";
  age("w14.info.tmp");
  age("w" + std::to_string(live.handle()) + ".sock");

  const std::vector<WindowHandle> windows = childWindows(0);
  EXPECT_NE(std::find(windows.begin(), windows.end(), live.handle()), windows.end());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "w11.sock")));
  EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "w12.sock")));
  EXPECT_FALSE(fs::exists(dir / "w13.info.tmp"));
  EXPECT_TRUE(fs::exists(dir / "w14.info.tmp"));
  EXPECT_TRUE(fs::exists(fs::symlink_status(dir / ("w" + std::to_string(live.handle()) + ".sock"))));
  fs::remove(dir / "w12.sock");
  fs::remove(dir / "w14.info.tmp");
}

}  // namespace
}  // namespace tabulo::platform
