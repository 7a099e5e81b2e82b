// The POSIX window layer: windows are Unix-domain socket endpoints in a
// private per-user directory. See docs/posix-windows.md for the format.
//
// Directory: $TABULO_WINDOW_DIR, else $XDG_RUNTIME_DIR/tabulo-windows, else
// /tmp/tabulo-windows-<uid>. It must be a real directory owned by the user
// with no access for group or others (created 0700 when missing); otherwise
// the layer refuses to work: nobody else may inject or read messages.
//
// A window with handle H is two entries: "wH.sock", the listening socket,
// and "wH.info", four lines: owner pid, parent handle, class name, title,
// plus a creation stamp that orders the listing. Windows of processes that
// died are skipped and removed by whoever lists them.
#include "platform/window.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <poll.h>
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

#include "platform/sync.h"

namespace tabulo::platform {
namespace {

constexpr uint32_t kMagic = 0x4D574254;  // "TBWM"
constexpr size_t kNameLimit = 260;
constexpr time_t kSendTimeoutSeconds = 5;
// A connection is served within deadlines: its header must arrive within
// this time, and then each step of its body (below) within the same time
// again. A peer that sends nothing, or too slowly, is dropped, so it cannot
// hold the window; a local sender moves a step in a few milliseconds.
constexpr int kReceiveDeadlineMilliseconds = 1500;
// A message body grows as its bytes arrive, never by more than this ahead
// of them: an announced size costs nothing until it is sent.
constexpr size_t kBodyStep = size_t{64} << 20;
// Pause after an accept error that may pass (no descriptors or memory).
constexpr useconds_t kAcceptRetryMicroseconds = 50000;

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

std::string posixWindowDirectory() {
  if (const char* forced = std::getenv("TABULO_WINDOW_DIR"); forced && *forced) return forced;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    return std::string(runtime) + "/tabulo-windows";
  }
  return "/tmp/tabulo-windows-" + std::to_string(geteuid());
}

// The directory when it is safe to use, else "".
std::string posixSafeDirectory() {
  const std::string dir = posixWindowDirectory();
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  struct stat info;
  if (lstat(dir.c_str(), &info) != 0) return std::string();
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    return std::string();
  }
  return dir;
}

std::string posixPath(const std::string& dir, WindowHandle handle, const char* suffix) {
  return dir + "/w" + std::to_string(handle) + suffix;
}

bool posixProcessAlive(long pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

bool posixReadInfo(const std::string& dir, WindowHandle handle, PosixWindowInfo* out) {
  const int fd = open(posixPath(dir, handle, ".info").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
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

void posixRemoveWindowFiles(const std::string& dir, WindowHandle handle) {
  unlink(posixPath(dir, handle, ".sock").c_str());
  unlink(posixPath(dir, handle, ".info").c_str());
}

// Every live window, oldest first; dead owners' windows are cleaned up.
std::vector<PosixWindowInfo> posixListWindows() {
  std::vector<PosixWindowInfo> windows;
  const std::string dir = posixSafeDirectory();
  if (dir.empty()) return windows;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return windows;
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() < 7 || name[0] != 'w' || name.compare(name.size() - 5, 5, ".info") != 0) continue;
    const WindowHandle handle = std::strtoll(name.c_str() + 1, nullptr, 10);
    PosixWindowInfo info;
    if (handle <= 0 || !posixReadInfo(dir, handle, &info)) continue;
    if (!posixProcessAlive(info.pid)) {
      posixRemoveWindowFiles(dir, handle);
      continue;
    }
    windows.push_back(info);
  }
  closedir(listing);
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

bool posixWriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = send(fd, at, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool posixReadAll(int fd, void* data, size_t size) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = recv(fd, at, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

using PosixClock = std::chrono::steady_clock;

// Reads exactly `size` bytes before `deadline`; false on a timeout, an error
// or the peer's end.
bool posixReadBefore(int fd, void* data, size_t size, PosixClock::time_point deadline) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PosixClock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (polled < 0 && errno != EINTR) return false;
    if (polled <= 0) continue;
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

std::string posixCut(std::string text) {
  if (text.size() > kNameLimit) text.resize(kNameLimit);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

struct PosixWindowState {
  std::string dir;
  int listener = -1;
  pthread_t thread;
  MessageWindow::Handler handler = nullptr;
  void* context = nullptr;
  std::atomic<bool> closing{false};
  Mutex connectionLock;
  // The connection being served, -1 between them.
  int connection TABULO_GUARDED_BY(connectionLock) = -1;
};

// Serves one connection: header, body, handler, one-byte acknowledgement.
// Nothing a peer sends makes it throw or wait past the connection's deadline.
void posixServe(PosixWindowState* state, int connection) {
  ucred peer{};
  socklen_t peerSize = sizeof(peer);
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 ||
      peer.uid != geteuid()) {
    return;
  }
  const auto allowed = std::chrono::milliseconds(kReceiveDeadlineMilliseconds);
  PosixWireHeader header;
  if (!posixReadBefore(connection, &header, sizeof(header), PosixClock::now() + allowed) ||
      header.magic != kMagic) {
    return;
  }
  std::unique_ptr<char[]> body;
  size_t capacity = 0;
  size_t received = 0;
  while (received < header.size) {
    const size_t wanted = std::min<size_t>(header.size, received + kBodyStep);
    if (wanted > capacity) {
      std::unique_ptr<char[]> grown(new (std::nothrow) char[wanted]);
      if (grown == nullptr) return;  // no memory for it: dropped
      if (received > 0) std::memcpy(grown.get(), body.get(), received);
      body = std::move(grown);
      capacity = wanted;
    }
    if (!posixReadBefore(connection, body.get() + received, wanted - received,
                         PosixClock::now() + allowed)) {
      return;
    }
    received = wanted;
  }
  if (state->handler != nullptr) state->handler(state->context, header.tag, body.get(), header.size);
  const char ack = 1;
  posixWriteAll(connection, &ack, 1);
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

std::atomic<uint32_t> gWindowCounter{1};

uint64_t posixNowStamp() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

bool sendCopyData(WindowHandle window, uintptr_t tag, const void* bytes, uint32_t size) {
  if (window <= 0) return false;
  const std::string dir = posixSafeDirectory();
  if (dir.empty()) return false;
  sockaddr_un address;
  if (!posixFillAddress(posixPath(dir, window, ".sock"), &address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A receiver that never answers (hung, stopped, or the very thread that
  // waits for this sender to finish) must not hold the sender for ever.
  const timeval limit{kSendTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  bool delivered = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const PosixWireHeader header{kMagic, size, static_cast<uint64_t>(tag)};
    char ack = 0;
    delivered = posixWriteAll(fd, &header, sizeof(header)) &&
                (size == 0 || posixWriteAll(fd, bytes, size)) && posixReadAll(fd, &ack, 1);
  }
  close(fd);
  return delivered;
}

void serviceIncomingSends() {}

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

std::string windowClassName(WindowHandle window) {
  PosixWindowInfo info;
  const std::string dir = posixSafeDirectory();
  return !dir.empty() && window > 0 && posixReadInfo(dir, window, &info) ? info.className : "";
}

std::string windowTitle(WindowHandle window) {
  PosixWindowInfo info;
  const std::string dir = posixSafeDirectory();
  return !dir.empty() && window > 0 && posixReadInfo(dir, window, &info) ? info.title : "";
}

MessageWindow::~MessageWindow() { destroy(); }

bool MessageWindow::create(const std::string& className, const std::string& title,
                           WindowHandle parent, Handler handler, void* context) {
  destroy();
  auto* state = new PosixWindowState;
  state->dir = posixSafeDirectory();
  state->handler = handler;
  state->context = context;
  if (state->dir.empty()) {
    delete state;
    return false;
  }
  WindowHandle handle = 0;
  for (int attempt = 0; attempt < 1000 && handle == 0; ++attempt) {
    const uint32_t counter = gWindowCounter.fetch_add(1);
    const WindowHandle candidate =
        ((static_cast<WindowHandle>(getpid()) * 4099 + counter * 7919) & 0x3FFFFFFF) + 1;
    sockaddr_un address;
    if (!posixFillAddress(posixPath(state->dir, candidate, ".sock"), &address)) break;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      if (listen(fd, 64) == 0) {
        state->listener = fd;
        handle = candidate;
        break;
      }
    } else if (errno == EADDRINUSE) {
      // A socket left by a dead owner is cleaned up; a live one is skipped.
      PosixWindowInfo info;
      if (!posixReadInfo(state->dir, candidate, &info) || !posixProcessAlive(info.pid)) {
        posixRemoveWindowFiles(state->dir, candidate);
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
  const std::string infoPath = posixPath(state->dir, handle, ".info");
  const std::string temporary = infoPath + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) close(fd);
  written = written && rename(temporary.c_str(), infoPath.c_str()) == 0;
  if (!written || pthread_create(&state->thread, nullptr, posixWindowLoop, state) != 0) {
    unlink(temporary.c_str());
    posixRemoveWindowFiles(state->dir, handle);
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
  posixRemoveWindowFiles(state->dir, handle_);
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
