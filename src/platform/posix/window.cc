// The POSIX window layer: windows are Unix-domain socket endpoints in a
// private per-user directory. See docs/posix-windows.md for the format.
//
// The directory is chosen once and held open (window_directory.h); every
// entry is reached through that descriptor, never through its path again.
//
// A window with handle H is two entries: "wH.sock", the listening socket,
// and "wH.info", five lines: owner pid, parent handle, class name, title
// and a creation stamp that orders the listing. Windows of processes that
// died are skipped and removed by whoever lists them.
//
// Delivery of one message (sender / receiver):
//   connect; check that the listener runs as the same user (SO_PEERCRED)
//   header, payload       ->
//                         <-  1 (taken: the whole payload has arrived)
//   1 (commit)            ->
//                         <-  1 (handled)
// The sender keeps one deadline for the whole message and commits only
// before it; the receiver runs the handler only after the commit. A sender
// that gave up has sent no commit, so its message is dropped, never
// handled, however late the receiver gets to it.
#include "platform/window.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/window_directory.h"
#include "platform/sync.h"

namespace tabulo::platform {
namespace {

constexpr uint32_t kMagic = 0x4D574254;  // "TBWM"
constexpr size_t kNameLimit = 260;
// The sender's one deadline for a message: connecting, the header, the
// payload and the receiver's answers all fit in it together.
constexpr auto kSendDeadline = std::chrono::milliseconds(5000);
// A connection is served within deadlines: its header must arrive within
// this time, then each step of its body (below) and the sender's commit
// within the same time again. A peer that sends nothing, or too slowly, is
// dropped, so it cannot hold the window; a local sender moves a step in a
// few milliseconds.
constexpr int kReceiveDeadlineMilliseconds = 1500;
constexpr size_t kBodyStep = size_t{64} << 20;
// The largest payload a window takes; a header that announces more is
// dropped before anything is allocated.
constexpr uint32_t kMaxPayloadBytes = uint32_t{1} << 30;
// Pause after an accept error that may pass (no descriptors or memory).
constexpr useconds_t kAcceptRetryMicroseconds = 50000;
constexpr char kTaken = 1;
constexpr char kCommit = 1;
constexpr char kHandled = 1;

struct PosixWireHeader {
  uint32_t magic;
  uint32_t size;
  uint64_t tag;
};

struct PosixWindowInfo {
  WindowHandle handle = 0;
  long pid = 0;
  WindowHandle parent = 0;
  std::string className;
  std::string title;
  uint64_t created = 0;
};

using PosixDirectory = PosixWindowDirectory;

std::string posixEntryName(WindowHandle handle, const char* suffix) {
  return "w" + std::to_string(handle) + suffix;
}

bool posixProcessAlive(long pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool posixReadInfo(const PosixDirectory& dir, WindowHandle handle, PosixWindowInfo* out) {
  // Only a regular file counts; O_NONBLOCK keeps a FIFO put there from
  // holding the reader.
  const int fd = openat(dir.fd(), posixEntryName(handle, ".info").c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat kind;
  std::string text;
  if (fstat(fd, &kind) == 0 && S_ISREG(kind.st_mode)) {
    char buffer[1024];
    // Five lines of at most 260 bytes and three numbers fit well in 4 KiB.
    while (text.size() < 4096) {
      const ssize_t got = read(fd, buffer, sizeof(buffer));
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (lines.size() < 5) return false;
  out->handle = handle;
  out->pid = std::strtol(lines[0].c_str(), nullptr, 10);
  out->parent = std::strtoll(lines[1].c_str(), nullptr, 10);
  out->className = lines[2];
  out->title = lines[3];
  out->created = std::strtoull(lines[4].c_str(), nullptr, 10);
  return true;
}

void posixRemoveWindowFiles(const PosixDirectory& dir, WindowHandle handle) {
  unlinkat(dir.fd(), posixEntryName(handle, ".sock").c_str(), 0);
  unlinkat(dir.fd(), posixEntryName(handle, ".info").c_str(), 0);
}

void posixSweepOrphans(const PosixDirectory& dir, const std::vector<std::string>& names,
                       const std::vector<WindowHandle>& listed);

// Every live window, oldest first; dead owners' windows are cleaned up, and
// so are the entries that a window's creation left without its info file.
std::vector<PosixWindowInfo> posixListWindows() {
  std::vector<PosixWindowInfo> windows;
  const PosixDirectory* dir = posixHeldWindowDirectory();
  if (dir == nullptr) return windows;
  // A descriptor of its own for the listing: "." of the held one is the
  // same directory, with a read position no other thread moves.
  const int listingFd = openat(dir->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listingFd < 0) return windows;
  DIR* listing = fdopendir(listingFd);
  if (listing == nullptr) {
    close(listingFd);
    return windows;
  }
  std::vector<std::string> orphanCandidates;  // .sock and .info.tmp entries
  std::vector<WindowHandle> listed;            // handles with an .info entry
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() < 7 || name[0] != 'w') continue;
    if (name.compare(name.size() - 5, 5, ".info") != 0) {
      if (name.compare(name.size() - 5, 5, ".sock") == 0 ||
          (name.size() > 9 && name.compare(name.size() - 9, 9, ".info.tmp") == 0)) {
        orphanCandidates.push_back(name);
      }
      continue;
    }
    const WindowHandle handle = std::strtoll(name.c_str() + 1, nullptr, 10);
    if (handle > 0) listed.push_back(handle);
    PosixWindowInfo info;
    if (handle <= 0 || !posixReadInfo(*dir, handle, &info)) continue;
    if (!posixProcessAlive(info.pid)) {
      posixRemoveWindowFiles(*dir, handle);
      continue;
    }
    windows.push_back(info);
  }
  closedir(listing);
  if (!orphanCandidates.empty()) posixSweepOrphans(*dir, orphanCandidates, listed);
  std::sort(windows.begin(), windows.end(), [](const PosixWindowInfo& a, const PosixWindowInfo& b) {
    return a.created != b.created ? a.created < b.created : a.handle < b.handle;
  });
  return windows;
}

WindowHandle posixFirstWithParent(const std::vector<PosixWindowInfo>& windows, WindowHandle parent,
                                  size_t from) {
  for (size_t i = from; i < windows.size(); ++i) {
    if (windows[i].parent == parent) return windows[i].handle;
  }
  return 0;
}

using PosixClock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` before `deadline`.
bool posixWaitReady(int fd, short events, PosixClock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PosixClock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, events, 0};
    const int polled = poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (polled < 0 && errno != EINTR) return false;
    if (polled > 0) return true;
  }
}

// Writes all of `data` before `deadline`; false on a timeout or an error.
bool posixWriteBefore(int fd, const void* data, size_t size, PosixClock::time_point deadline) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    if (!posixWaitReady(fd, POLLOUT, deadline)) return false;
    const ssize_t sent = send(fd, at, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// Reads exactly `size` bytes before `deadline`; false on a timeout, an error
// or the peer's end.
bool posixReadBefore(int fd, void* data, size_t size, PosixClock::time_point deadline) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    if (!posixWaitReady(fd, POLLIN, deadline)) return false;
    const ssize_t got = recv(fd, at, size, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool posixFillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// How old an entry without an info file must be before it counts as left
// behind: a window being created has its socket for a moment before its
// info file (bind, listen, write, rename), never for this long.
constexpr int kOrphanSeconds = 10;

bool posixOlderThan(const struct stat& info, int seconds) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - info.st_mtim.tv_sec > seconds;
}

// Removes the entries that a creation left behind: a socket without an info
// file that nobody listens on (a process killed between bind and rename, or
// a listen that failed), and a temporary info file whose writer is gone.
// Only our own sockets and regular files, and only once they are old.
void posixSweepOrphans(const PosixDirectory& dir, const std::vector<std::string>& names,
                       const std::vector<WindowHandle>& listed) {
  for (const std::string& name : names) {
    struct stat info;
    if (fstatat(dir.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        info.st_uid != geteuid() || !posixOlderThan(info, kOrphanSeconds)) {
      continue;
    }
    const WindowHandle handle = std::strtoll(name.c_str() + 1, nullptr, 10);
    if (S_ISSOCK(info.st_mode) && name.compare(name.size() - 5, 5, ".sock") == 0) {
      if (std::find(listed.begin(), listed.end(), handle) != listed.end()) continue;
      sockaddr_un address;
      if (!posixFillAddress(dir.entryPath(name), &address)) continue;
      const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (probe < 0) continue;
      const bool refused = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 &&
                           errno == ECONNREFUSED;
      close(probe);
      if (refused) unlinkat(dir.fd(), name.c_str(), 0);
    } else if (S_ISREG(info.st_mode)) {
      // The temporary holds the writer's process id on its first line.
      char text[32] = {};
      const int fd = openat(dir.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      const ssize_t got = read(fd, text, sizeof(text) - 1);
      close(fd);
      const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
      if (!posixProcessAlive(pid)) unlinkat(dir.fd(), name.c_str(), 0);
    }
  }
}

// Whether the other end of a connected socket runs as this user.
bool posixPeerIsUs(int fd) {
  ucred peer{};
  socklen_t peerSize = sizeof(peer);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) == 0 && peer.uid == geteuid();
}

std::string posixCut(std::string text) {
  if (text.size() > kNameLimit) text.resize(kNameLimit);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

struct PosixWindowState {
  const PosixDirectory* dir = nullptr;  // the process's, never freed while windows exist
  int listener = -1;
  pthread_t thread;
  MessageWindow::Handler handler = nullptr;
  void* context = nullptr;
  std::atomic<bool> closing{false};
  Mutex connectionLock;
  // The connection being served, -1 between them.
  int connection TABULO_GUARDED_BY(connectionLock) = -1;
};

// Serves one connection: header, body, "taken", the sender's commit, the
// handler, "handled". Nothing a peer sends makes it throw or wait past the
// connection's deadlines, and nothing is handled without the commit.
void posixServe(PosixWindowState* state, int connection) {
  if (!posixPeerIsUs(connection)) return;
  const auto allowed = std::chrono::milliseconds(kReceiveDeadlineMilliseconds);
  PosixWireHeader header;
  if (!posixReadBefore(connection, &header, sizeof(header), PosixClock::now() + allowed) ||
      header.magic != kMagic || header.size > kMaxPayloadBytes) {
    return;
  }
  // The declared size is allocated once; untouched pages cost nothing
  // until the bytes arrive.
  std::unique_ptr<char[]> body;
  if (header.size > 0) {
    body.reset(new (std::nothrow) char[header.size]);
    if (body == nullptr) return;  // no memory for it: dropped
  }
  for (size_t received = 0; received < header.size;) {
    const size_t step = std::min<size_t>(header.size - received, kBodyStep);
    if (!posixReadBefore(connection, body.get() + received, step, PosixClock::now() + allowed)) {
      return;
    }
    received += step;
  }
  char commit = 0;
  if (!posixWriteBefore(connection, &kTaken, 1, PosixClock::now() + allowed) ||
      !posixReadBefore(connection, &commit, 1, PosixClock::now() + allowed) || commit != kCommit) {
    return;  // the sender gave up: not delivered
  }
  if (state->handler != nullptr) state->handler(state->context, header.tag, body.get(), header.size);
  posixWriteBefore(connection, &kHandled, 1, PosixClock::now() + allowed);
}

// Whether an accept error may pass, so that the loop pauses and goes on.
bool posixAcceptErrorPasses(int error) {
  switch (error) {
    case EBADF:
    case EINVAL:
    case ENOTSOCK:
    case EOPNOTSUPP:
      return false;  // the listener itself is gone
    default:
      return true;  // EMFILE, ENFILE, ENOBUFS, ENOMEM, a peer's reset, ...
  }
}

void* posixWindowLoop(void* raw) {
  auto* state = static_cast<PosixWindowState*>(raw);
  for (;;) {
    const int connection = accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      const int error = errno;
      if (state->closing.load()) break;
      if (error == EINTR || error == ECONNABORTED) continue;
      if (!posixAcceptErrorPasses(error)) break;
      usleep(kAcceptRetryMicroseconds);
      continue;
    }
    {
      MutexLock hold(state->connectionLock);
      state->connection = connection;
    }
    if (!state->closing.load()) {
      try {
        posixServe(state, connection);
      } catch (...) {
        // A handler that throws loses its message, never the window.
      }
    }
    {
      MutexLock hold(state->connectionLock);
      state->connection = -1;
    }
    close(connection);
    if (state->closing.load()) break;
  }
  return nullptr;
}

// A handle for a new window: random, so that nobody can tell the names a
// process will use from its process id; bind() makes it exclusive.
WindowHandle posixRandomHandle() {
  static std::atomic<uint32_t> fallback{0x9E3779B9u};
  uint32_t value = 0;
  if (getrandom(&value, sizeof(value), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(value))) {
    // No entropy yet (early boot): a mix that still differs between calls.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    value = fallback.fetch_add(0x6D2B79F5u) ^ static_cast<uint32_t>(now.tv_nsec) ^
            (static_cast<uint32_t>(getpid()) << 16);
  }
  return static_cast<WindowHandle>(value & 0x3FFFFFFF) + 1;
}

uint64_t posixNowStamp() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// Writes the info file under a temporary name and renames it into place.
// The temporary is created exclusively and never through a link: one left
// by a dead window of the same handle is removed first.
bool posixWriteInfo(const PosixDirectory& dir, WindowHandle handle, const std::string& text) {
  const std::string temporary = posixEntryName(handle, ".info.tmp");
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = openat(dir.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0600);
    if (fd < 0 && errno == EEXIST) unlinkat(dir.fd(), temporary.c_str(), 0);
  }
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (written && renameat(dir.fd(), temporary.c_str(), dir.fd(),
                          posixEntryName(handle, ".info").c_str()) == 0) {
    return true;
  }
  unlinkat(dir.fd(), temporary.c_str(), 0);
  return false;
}

}  // namespace

bool sendCopyData(WindowHandle window, uintptr_t tag, const void* bytes, uint32_t size) {
  if (window <= 0) return false;
  const auto deadline = PosixClock::now() + kSendDeadline;
  const PosixDirectory* dir = posixHeldWindowDirectory();
  if (dir == nullptr) return false;
  sockaddr_un address;
  if (!posixFillAddress(dir->entryPath(posixEntryName(window, ".sock")), &address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // connect() waits while the listener's backlog is full, for at most the
  // send timeout; everything after it polls against the same deadline.
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(kSendDeadline);
  const timeval limit{static_cast<time_t>(left.count() / 1000000),
                      static_cast<suseconds_t>(left.count() % 1000000)};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  bool delivered = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      posixPeerIsUs(fd)) {
    const PosixWireHeader header{kMagic, size, static_cast<uint64_t>(tag)};
    char taken = 0;
    if (posixWriteBefore(fd, &header, sizeof(header), deadline) &&
        (size == 0 || posixWriteBefore(fd, bytes, size, deadline)) &&
        posixReadBefore(fd, &taken, 1, deadline) && taken == kTaken &&
        PosixClock::now() < deadline && posixWriteBefore(fd, &kCommit, 1, deadline)) {
      // Committed: the receiver handles the message. Wait for its handler
      // within what is left of the deadline; a handler that is still
      // running then does not hold this sender, and the message counts as
      // delivered all the same.
      delivered = true;
      char handled = 0;
      posixReadBefore(fd, &handled, 1, deadline);
    }
  }
  close(fd);
  return delivered;
}

void serviceIncomingSends() {}

std::string windowLayerProblem() { return posixWindowDirectoryProblem(); }

WindowHandle firstTopLevelWindow() { return posixFirstWithParent(posixListWindows(), 0, 0); }

WindowHandle firstChildWindow(WindowHandle parent) {
  if (parent <= 0) return 0;
  return posixFirstWithParent(posixListWindows(), parent, 0);
}

WindowHandle nextSiblingWindow(WindowHandle window) {
  const std::vector<PosixWindowInfo> windows = posixListWindows();
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].handle == window) return posixFirstWithParent(windows, windows[i].parent, i + 1);
  }
  return 0;
}

std::vector<WindowHandle> childWindows(WindowHandle parent) {
  std::vector<WindowHandle> children;
  if (parent < 0) return children;  // kMessageOnlyParent: they are top-level here
  for (const PosixWindowInfo& info : posixListWindows()) {
    if (info.parent == parent) children.push_back(info.handle);
  }
  return children;
}

std::string windowClassName(WindowHandle window) {
  PosixWindowInfo info;
  const PosixDirectory* dir = posixHeldWindowDirectory();
  return dir != nullptr && window > 0 && posixReadInfo(*dir, window, &info) ? info.className : "";
}

std::string windowTitle(WindowHandle window) {
  PosixWindowInfo info;
  const PosixDirectory* dir = posixHeldWindowDirectory();
  return dir != nullptr && window > 0 && posixReadInfo(*dir, window, &info) ? info.title : "";
}

MessageWindow::~MessageWindow() { destroy(); }

bool MessageWindow::create(const std::string& className, const std::string& title,
                           WindowHandle parent, Handler handler, void* context) {
  destroy();
  if (parent == kMessageOnlyParent) parent = 0;
  const PosixDirectory* dir = posixHeldWindowDirectory();
  if (dir == nullptr) return false;
  // The process's first window sweeps what dead processes left behind.
  static std::atomic<bool> swept{false};
  if (!swept.exchange(true)) (void)posixListWindows();
  auto* state = new PosixWindowState;
  state->dir = dir;
  state->handler = handler;
  state->context = context;
  WindowHandle handle = 0;
  for (int attempt = 0; attempt < 1000 && handle == 0; ++attempt) {
    const WindowHandle candidate = posixRandomHandle();
    sockaddr_un address;
    if (!posixFillAddress(dir->entryPath(posixEntryName(candidate, ".sock")), &address)) break;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      if (listen(fd, 64) == 0) {
        state->listener = fd;
        handle = candidate;
        break;
      }
      // The name is ours since bind: it goes with the failed attempt.
      unlinkat(dir->fd(), posixEntryName(candidate, ".sock").c_str(), 0);
    } else if (errno == EADDRINUSE) {
      // A socket left by a dead owner is cleaned up; a live one is skipped.
      PosixWindowInfo info;
      if (!posixReadInfo(*dir, candidate, &info) || !posixProcessAlive(info.pid)) {
        posixRemoveWindowFiles(*dir, candidate);
      }
    }
    close(fd);
  }
  if (handle == 0) {
    delete state;
    return false;
  }
  const std::string text = std::to_string(getpid()) + "\n" + std::to_string(parent) + "\n" +
                           posixCut(className) + "\n" + posixCut(title) + "\n" +
                           std::to_string(posixNowStamp()) + "\n";
  if (!posixWriteInfo(*dir, handle, text) ||
      pthread_create(&state->thread, nullptr, posixWindowLoop, state) != 0) {
    posixRemoveWindowFiles(*dir, handle);
    close(state->listener);
    delete state;
    return false;
  }
  state_ = state;
  handle_ = handle;
  return true;
}

void MessageWindow::destroy() {
  auto* state = static_cast<PosixWindowState*>(state_);
  if (state == nullptr) return;
  posixRemoveWindowFiles(*state->dir, handle_);
  state->closing.store(true);
  // Wakes the accept loop, and ends the wait for a peer's bytes: a message
  // already being handled finishes first.
  shutdown(state->listener, SHUT_RDWR);
  {
    MutexLock hold(state->connectionLock);
    if (state->connection >= 0) shutdown(state->connection, SHUT_RDWR);
  }
  pthread_join(state->thread, nullptr);
  close(state->listener);
  delete state;
  state_ = nullptr;
  handle_ = 0;
}

}  // namespace tabulo::platform
