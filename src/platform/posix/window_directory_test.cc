// Choosing the window directory: what each refused candidate reports, that
// the next one is tried, and the order the environment gives.
#include "platform/posix/window_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace tabulo::platform {
namespace {

namespace fs = std::filesystem;

// Runs choose() and posixWindowDirectoryCandidates() against a real file system and real
// environment variables. The fixture gives a test a scratch folder to build good and bad
// directories in; the test then passes their paths to choose() and compares the held descriptor,
// the path and the refusals, which come in the order tried. The environment test only inspects the
// candidate list, and puts the variables back afterwards because the whole process shares them.
// posixHeldWindowDirectory() is not used, since its choice would outlast a test.
class WindowDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at once apart; remove_all then clears what a
    // killed run with the same id left.
    base_ = fs::temp_directory_path() / ("tabulo-dir-test-" + std::to_string(currentProcessId()));
    fs::remove_all(base_);
    fs::create_directory(base_);
    // Mode 0744 whatever the umask: without write access for group or others, base_ itself passes
    // the parent check when a candidate lies directly in it.
    fs::permissions(base_, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
  }
  void TearDown() override { fs::remove_all(base_); }
  fs::path base_;
};

struct RefusedCase {
  const char* name;
  bool needsRoot;  // the object belongs to another user
  // Receives the candidate's own path; the parent cases create only the folder above it.
  std::function<void(const fs::path&)> make;
  const char* reported;
};

TEST_F(WindowDirectoryTest, RefusedCandidatesAreReportedAndTheNextIsTried) {
  const std::vector<RefusedCase> cases = {
      {"link", false, [](const fs::path& p) {
         fs::create_directory(p.string() + "-target");
         // The target would pass every check itself, so the refusal comes from not following the
         // link.
         fs::permissions(p.string() + "-target", fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directory_symlink(p.string() + "-target", p);
       }, "is a symbolic link owned by uid"},
      {"file", false, [](const fs::path& p) { close(creat(p.c_str(), 0600)); },
       "is a regular file owned by uid"},
      {"fifo", false, [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, "is a FIFO owned by uid"},
      {"open", false, [](const fs::path& p) { mkdir(p.c_str(), 0700), chmod(p.c_str(), 0777); },
       ", mode 0777 (must be a directory of uid"},
      {"group", false, [](const fs::path& p) { mkdir(p.c_str(), 0700), chmod(p.c_str(), 0750); },
       ", mode 0750 (must be"},
      {"writable-parent", false, [](const fs::path& p) {
         // chmod follows mkdir because the umask trims the mode mkdir is given. Without the sticky
         // bit, 0777 fails the parent check before "w" is looked at.
         mkdir(p.parent_path().c_str(), 0700), chmod(p.parent_path().c_str(), 0777);
       }, "/writable-parent-folder is a directory owned by uid"},
      {"foreign", true, [](const fs::path& p) { mkdir(p.c_str(), 0700), chown(p.c_str(), 65534, 65534); },
       "is a directory owned by uid 65534, mode 0700"},
      {"foreign-parent", true, [](const fs::path& p) {
         // 0755 passes the write check, so the owner is the reason for this refusal.
         mkdir(p.parent_path().c_str(), 0755), chown(p.parent_path().c_str(), 65534, 65534);
       }, "-folder is a directory owned by uid 65534"},
  };
  std::vector<PosixWindowCandidate> candidates = {{"relative/path"}};
  // Each refusal: "PATH: why", with what was found there.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"relative/path", "not an absolute path"}};
  for (const RefusedCase& c : cases) {
    // Skipping before either list grows keeps candidates[i] and expected[i] paired.
    if (c.needsRoot && geteuid() != 0) continue;
    // Each candidate sits in a folder of its own: <base>/<name>-folder/w.
    const fs::path folder = base_ / (std::string(c.name) + "-folder");
    const fs::path path = folder / "w";
    // The parent cases create this folder themselves, with the mode or owner under test.
    if (std::string(c.name).find("parent") == std::string::npos) fs::create_directory(folder);
    c.make(path);
    candidates.emplace_back(path.string());
    expected.emplace_back(path.string(), c.reported);
  }
  // A missing directory in a sticky, world-writable folder (like /tmp) is
  // made and taken.
  const fs::path sticky = base_ / "sticky";
  mkdir(sticky.c_str(), 0700);
  // The sticky bit is what lets a parent with write bits for everybody pass.
  chmod(sticky.c_str(), 01777);
  // It goes last because choose() stops at the first directory it can hold, leaving later
  // candidates without a refusal.
  candidates.emplace_back((sticky / "w").string());

  const PosixWindowDirectory chosen = PosixWindowDirectory::choose(candidates);
  ASSERT_TRUE(chosen.isOpen());
  EXPECT_EQ(chosen.path(), (sticky / "w").string());
  struct stat info;
  ASSERT_EQ(fstat(chosen.fd(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // The accepted candidate adds no line, so this is 7 for an ordinary user and 9 for root. It must
  // hold before the loop indexes refusals().
  ASSERT_EQ(chosen.refusals().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string& line = chosen.refusals()[i];
    // With position 0, rfind can match only at the start of the line, which makes this a prefix
    // test.
    EXPECT_EQ(line.rfind(expected[i].first + ": ", 0), 0u) << line;
    EXPECT_NE(line.find(expected[i].second), std::string::npos)
        << line << "\n  should contain: " << expected[i].second;
  }
  if (geteuid() == 0) {
    // Nothing of the refused candidates was changed or replaced.
    EXPECT_EQ(fs::status(base_ / "foreign-folder" / "w").permissions() & fs::perms::all,
              fs::perms::owner_all);
  }

  // Entries 1 and 2 are the link and the file, present whether or not the test runs as root. With
  // no good candidate after them, the result stays closed but still carries both reasons.
  const PosixWindowDirectory none = PosixWindowDirectory::choose({candidates[1], candidates[2]});
  EXPECT_FALSE(none.isOpen());
  EXPECT_EQ(none.refusals().size(), 2u);
}

// Sets environment variables for one test and puts them back after it.
class EnvironmentForTest {
 public:
  explicit EnvironmentForTest(std::vector<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      // The value is copied because a later setenv may invalidate getenv's pointer; nullopt keeps
      // an unset variable distinct from an empty one.
      kept_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~EnvironmentForTest() {
    for (const auto& [name, value] : kept_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  // The names are kept as bare pointers, so they must outlive this object, as string literals do.
  std::vector<std::pair<const char*, std::optional<std::string>>> kept_;
};

TEST_F(WindowDirectoryTest, CandidatesComeInTheDocumentedOrder) {
  // Constructed before the first setenv, so it records the original values; its destructor also
  // runs when an ASSERT leaves the test early.
  const EnvironmentForTest kept({"TABULO_WINDOW_DIR", "XDG_RUNTIME_DIR", "HOME"});
  const std::string uid = std::to_string(geteuid());
  setenv("TABULO_WINDOW_DIR", "relative/windows", 1);
  // This folder need not exist: building the list only looks for the leading slash, and choose()
  // does the checks on disk.
  setenv("XDG_RUNTIME_DIR", "/run/user/test", 1);
  setenv("HOME", "/nonexistent/home-from-the-environment", 1);
  std::vector<PosixWindowCandidate> candidates = posixWindowDirectoryCandidates();
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0].path, fs::current_path().string() + "/relative/windows");
  EXPECT_EQ(candidates[0].creation, PosixCreation::kNever);
  EXPECT_EQ(candidates[1].path, "/run/user/test/tabulo-windows");
  EXPECT_EQ(candidates[1].creation, PosixCreation::kInsidePrivateFolder);
  // The home is the account database's, whatever HOME says.
  EXPECT_EQ(fs::path(candidates[2].path).filename(), ".tabulo-windows");
  EXPECT_EQ(candidates[2].path.find("home-from-the-environment"), std::string::npos);
  EXPECT_EQ(candidates[2].creation, PosixCreation::kAllowed);
  EXPECT_EQ(candidates[3].path, "/tmp/tabulo-windows-" + uid);

  // A relative runtime folder is ignored, as is an empty window folder.
  setenv("TABULO_WINDOW_DIR", "", 1);
  setenv("XDG_RUNTIME_DIR", "run/user", 1);
  candidates = posixWindowDirectoryCandidates();
  // What remains is the account's home and /tmp, so /tmp moves from index 3 to 1.
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[1].path, "/tmp/tabulo-windows-" + uid);
}

// A folder named by the environment is never made; inside the runtime
// folder one is made only when that folder is the user's own and private.
TEST_F(WindowDirectoryTest, OnlyTheDefaultsAndAPrivateRuntimeFolderAreCreatedIn) {
  const fs::path named = base_ / "named";
  const fs::path openRuntime = base_ / "open-runtime";
  const fs::path privateRuntime = base_ / "private-runtime";
  mkdir(openRuntime.c_str(), 0755);
  // 0755 passes the general parent check, which forbids only write access, but not the stricter
  // one for creating in a runtime folder, which allows group and others nothing.
  chmod(openRuntime.c_str(), 0755);
  mkdir(privateRuntime.c_str(), 0700);
  const std::vector<PosixWindowCandidate> candidates = {
      {named.string(), PosixCreation::kNever},
      {(openRuntime / "tabulo-windows").string(), PosixCreation::kInsidePrivateFolder},
      {(privateRuntime / "tabulo-windows").string(), PosixCreation::kInsidePrivateFolder},
  };
  const PosixWindowDirectory chosen = PosixWindowDirectory::choose(candidates);
  ASSERT_TRUE(chosen.isOpen());
  EXPECT_EQ(chosen.path(), candidates[2].path);
  ASSERT_EQ(chosen.refusals().size(), 2u);
  EXPECT_NE(chosen.refusals()[0].find("does not exist (a folder that TABULO_WINDOW_DIR names is never "
                                      "created"),
            std::string::npos)
      << chosen.refusals()[0];
  EXPECT_NE(chosen.refusals()[1].find("is not a directory of yours with mode 0700"), std::string::npos)
      << chosen.refusals()[1];
  // The refusal text alone would not show that nothing was created on the way to it.
  EXPECT_FALSE(fs::exists(named));
  EXPECT_FALSE(fs::exists(openRuntime / "tabulo-windows"));

  // Once they exist and pass the checks, both are taken as they stand.
  mkdir(named.c_str(), 0700);
  // The runtime folder is still 0755, but that only bars creation: an entry already there goes on
  // to the ordinary checks.
  mkdir((openRuntime / "tabulo-windows").c_str(), 0700);
  for (size_t i = 0; i < 2; ++i) {
    // Each is tried alone, so one cannot be accepted in place of the other.
    const PosixWindowDirectory taken = PosixWindowDirectory::choose({candidates[i]});
    EXPECT_TRUE(taken.isOpen()) << (taken.refusals().empty() ? "" : taken.refusals()[0]);
  }
}

}  // namespace
}  // namespace tabulo::platform
