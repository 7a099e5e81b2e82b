#include "platform/posix/window_directory.h"

#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tabulo::platform {
namespace {

std::string posixOctal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

const char* posixKindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "an object of unknown type";
}

// "a symbolic link owned by uid 1001, mode 0777": what stands somewhere.
std::string posixDescribe(const struct stat& info) {
  return std::string(posixKindOf(info.st_mode)) + " owned by uid " +
         std::to_string(info.st_uid) + ", mode " + posixOctal(info.st_mode);
}

// Splits an absolute path into its parent and last name, ignoring trailing
// slashes; false when the last name is missing, "." or "..".
bool posixSplitPath(std::string path, std::string* parent, std::string* name) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (path.empty() || path[0] != '/' || slash == std::string::npos) return false;
  *name = path.substr(slash + 1);
  *parent = slash == 0 ? "/" : path.substr(0, slash);
  return !name->empty() && *name != "." && *name != "..";
}

// Opens `path` when it counts as a window directory; otherwise returns -1
// with the reason in *why.
int posixOpenCandidate(const PosixWindowCandidate& candidate, std::string* why) {
  const std::string& path = candidate.path;
  std::string parentPath;
  std::string name;
  if (!posixSplitPath(path, &parentPath, &name)) {
    *why = "not an absolute path to a directory entry";
    return -1;
  }
  const uid_t user = geteuid();
  // The parent may be reached through links (/var/run): what counts is the
  // directory the descriptor holds, checked below.
  const int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    *why = "its folder " + parentPath + " cannot be opened (" + std::strerror(errno) + ")";
    return -1;
  }
  struct stat info;
  if (fstat(parent, &info) != 0) {
    *why = "its folder " + parentPath + " cannot be examined (" + std::strerror(errno) + ")";
    close(parent);
    return -1;
  }
  if ((info.st_uid != user && info.st_uid != 0) ||
      ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0)) {
    *why = "its folder " + parentPath + " is " + posixDescribe(info) +
           " (must be yours or root's, writable by nobody else unless sticky)";
    close(parent);
    return -1;
  }
  bool mayCreate = candidate.creation == PosixCreation::kAllowed;
  if (candidate.creation == PosixCreation::kInsidePrivateFolder) {
    mayCreate = info.st_uid == user && (info.st_mode & 077) == 0;
    if (!mayCreate && fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      *why = "is missing, and its folder " + parentPath +
             " is not a directory of yours with mode 0700 to create it in";
      close(parent);
      return -1;
    }
  }
  // Nobody else can add, remove or rename entries of the parent now (or,
  // when it is sticky, touch ours), so the name keeps naming what we check.
  if (mayCreate) mkdirat(parent, name.c_str(), 0700);  // EEXIST is the usual case
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      *why = "is " + posixDescribe(info) + " (must be a directory of uid " + std::to_string(user) +
             ", mode 0700 or stricter)";
    } else if (error == ENOENT && candidate.creation == PosixCreation::kNever) {
      *why = "does not exist (a folder that TABULO_WINDOW_DIR names is never created; make it, "
             "mode 0700)";
    } else {
      *why = std::string("cannot be opened (") + std::strerror(error) + ")";
    }
    close(parent);
    return -1;
  }
  close(parent);
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user ||
      (info.st_mode & 077) != 0) {
    *why = "is " + posixDescribe(info) + " (must be a directory of uid " + std::to_string(user) +
           ", mode 0700 or stricter)";
    close(fd);
    return -1;
  }
  return fd;
}

// Whether /proc/self/fd/<fd> leads to the directory `fd` holds.
bool posixReachableThroughProc(int fd) {
  struct stat held;
  struct stat through;
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  return fstat(fd, &held) == 0 && stat(link.c_str(), &through) == 0 &&
         held.st_dev == through.st_dev && held.st_ino == through.st_ino;
}


// The process's choice. The mutex guards both fields; a directory once
// open is never replaced, so a pointer to it stays valid for the life of
// the process, and the descriptor is closed only when this object goes
// (at exit, or when the module is unloaded after joining its threads).
struct PosixHeldDirectory {
  std::mutex mutex;
  bool candidatesRead = false;
  std::vector<PosixWindowCandidate> candidates;
  PosixWindowDirectory directory;
  // &directory once it is open: the path that takes no lock.
  std::atomic<const PosixWindowDirectory*> ready{nullptr};
};

PosixHeldDirectory& posixHeld() {
  static PosixHeldDirectory held;
  return held;
}

}  // namespace

PosixWindowDirectory::~PosixWindowDirectory() {
  if (fd_ >= 0) close(fd_);
}

PosixWindowDirectory::PosixWindowDirectory(PosixWindowDirectory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      refusals_(std::move(other.refusals_)) {}

PosixWindowDirectory& PosixWindowDirectory::operator=(PosixWindowDirectory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    refusals_ = std::move(other.refusals_);
  }
  return *this;
}

PosixWindowDirectory PosixWindowDirectory::choose(const std::vector<PosixWindowCandidate>& candidates) {
  PosixWindowDirectory chosen;
  for (const PosixWindowCandidate& candidate : candidates) {
    const std::string& path = candidate.path;
    std::string why;
    const int fd = posixOpenCandidate(candidate, &why);
    if (fd >= 0 && !posixReachableThroughProc(fd)) {
      why = "cannot be reached through /proc/self/fd (is /proc mounted?)";
      close(fd);
    } else if (fd >= 0) {
      chosen.fd_ = fd;
      chosen.path_ = path;
      return chosen;
    }
    chosen.refusals_.push_back(path + ": " + why);
  }
  return chosen;
}

std::string PosixWindowDirectory::entryPath(const std::string& name) const {
  return "/proc/self/fd/" + std::to_string(fd_) + "/" + name;
}

std::vector<PosixWindowCandidate> posixWindowDirectoryCandidates() {
  std::vector<PosixWindowCandidate> candidates;
  if (const char* forced = std::getenv("TABULO_WINDOW_DIR"); forced != nullptr && *forced != 0) {
    std::string path = forced;
    if (path[0] != '/') {
      std::vector<char> cwd(4096);
      if (getcwd(cwd.data(), cwd.size()) != nullptr) path = std::string(cwd.data()) + "/" + path;
    }
    candidates.emplace_back(path, PosixCreation::kNever);
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    candidates.emplace_back(std::string(runtime) + "/tabulo-windows", PosixCreation::kInsidePrivateFolder);
  }
  if (const std::string home = accountHomeFolder(); !home.empty()) {
    candidates.emplace_back(home + (home.back() == '/' ? "" : "/") + ".tabulo-windows");
  }
  candidates.emplace_back("/tmp/tabulo-windows-" + std::to_string(geteuid()));
  return candidates;
}

const PosixWindowDirectory* posixHeldWindowDirectory() {
  PosixHeldDirectory& held = posixHeld();
  if (const PosixWindowDirectory* ready = held.ready.load(std::memory_order_acquire)) return ready;
  std::lock_guard<std::mutex> lock(held.mutex);
  if (held.directory.isOpen()) return &held.directory;
  if (!held.candidatesRead) {
    held.candidates = posixWindowDirectoryCandidates();
    held.candidatesRead = true;
  }
  held.directory = PosixWindowDirectory::choose(held.candidates);
  if (!held.directory.isOpen()) return nullptr;
  held.ready.store(&held.directory, std::memory_order_release);
  return &held.directory;
}

std::string posixWindowDirectoryProblem() {
  if (posixHeldWindowDirectory() != nullptr) return std::string();
  PosixHeldDirectory& held = posixHeld();
  std::lock_guard<std::mutex> lock(held.mutex);
  std::string text;
  for (const std::string& line : held.directory.refusals()) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace tabulo::platform
