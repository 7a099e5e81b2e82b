// The directory of the POSIX window layer: where it may be, how a candidate
// is checked, and the one the process holds open once it has been chosen.
//
// Candidates, in this order (docs/posix-windows.md):
//   1. $TABULO_WINDOW_DIR, made absolute against the working directory of
//      the first use; it must exist already: the layer never creates a
//      directory that the environment names;
//   2. $XDG_RUNTIME_DIR/tabulo-windows, when that variable is absolute and
//      names a directory of the user's own with no access for group or
//      others (as the runtime folder must be); created there when missing;
//   3. .tabulo-windows in the home that the account database gives;
//   4. /tmp/tabulo-windows-<uid>.
// So a process run with another account's environment (su, sudo -E) never
// creates anything outside folders of its own user and the two defaults.
// A candidate counts only when its parent is a directory owned by the user
// or by root that nobody else may write to (unless it is sticky), and the
// candidate itself, created 0700 when missing and allowed, is a real
// directory owned by the user with no access for group or others. The first
// one that counts is opened (O_DIRECTORY | O_NOFOLLOW, checked with fstat)
// and held: every later use goes through that descriptor, so renaming or
// swapping paths under it changes nothing.
//
// Thread safety: posixHeldWindowDirectory() may be called from any thread;
// a PosixWindowDirectory is immutable once made.
#ifndef TABULO_PLATFORM_POSIX_WINDOW_DIRECTORY_H_
#define TABULO_PLATFORM_POSIX_WINDOW_DIRECTORY_H_

#include <string>
#include <utility>
#include <vector>

namespace tabulo::platform {

// What may be done at a candidate's path when no directory stands there.
enum class PosixCreation {
  kNever,                  // named by the environment: must exist
  kInsidePrivateFolder,    // only when the parent is the user's own, 0700
  kAllowed,                // one of the defaults
};

struct PosixWindowCandidate {
  PosixWindowCandidate(std::string where, PosixCreation how = PosixCreation::kAllowed)
      : path(std::move(where)), creation(how) {}
  std::string path;
  PosixCreation creation;
};

class PosixWindowDirectory {
 public:
  PosixWindowDirectory() = default;
  ~PosixWindowDirectory();
  PosixWindowDirectory(PosixWindowDirectory&& other) noexcept;
  PosixWindowDirectory& operator=(PosixWindowDirectory&& other) noexcept;
  PosixWindowDirectory(const PosixWindowDirectory&) = delete;
  PosixWindowDirectory& operator=(const PosixWindowDirectory&) = delete;

  // Tries the absolute paths in order and opens the first that counts; each
  // refused one is listed in refusals(), with what was found there.
  static PosixWindowDirectory choose(const std::vector<PosixWindowCandidate>& candidates);

  bool isOpen() const { return fd_ >= 0; }
  // The held descriptor; owned by this object.
  int fd() const { return fd_; }
  // The path the directory was found at (for messages only).
  const std::string& path() const { return path_; }
  // One line per refused candidate, "PATH: why", in the order tried.
  const std::vector<std::string>& refusals() const { return refusals_; }

  // A path naming `name` inside the held directory for calls that take only
  // paths (bind, connect): /proc/self/fd/<fd>/<name>. The kernel resolves
  // the descriptor's link to the very directory it holds, whatever the
  // original path names now, and the path stays short whatever that one's
  // length. choose() refuses a directory that cannot be reached this way.
  std::string entryPath(const std::string& name) const;

 private:
  int fd_ = -1;
  std::string path_;
  std::vector<std::string> refusals_;
};

// The candidates from the environment, in the order above.
std::vector<PosixWindowCandidate> posixWindowDirectoryCandidates();

// The process's window directory, or null when no candidate counts. The
// candidates are read from the environment at the first call; a choice
// that succeeded is kept for the life of the process (of the module, when
// this code is loaded as one), one that failed is tried again at the next
// call.
const PosixWindowDirectory* posixHeldWindowDirectory();

// Why there is no directory: the refusals of the last attempt, one line
// each; empty when the directory is held.
std::string posixWindowDirectoryProblem();

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_POSIX_WINDOW_DIRECTORY_H_
