// Set-up shared by the host library's tests: a private folder for table
// files and for this process's windows.
#ifndef TABULO_HOST_HOST_TEST_SUPPORT_H_
#define TABULO_HOST_HOST_TEST_SUPPORT_H_

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"

namespace tabulo::host::testing {

// A folder of this test process, created on first use and removed at exit;
// its "windows" subfolder is the window directory from then on.
inline const std::filesystem::path& testFolder() {
  namespace fs = std::filesystem;
  struct Folder {
    Folder()
        : path(fs::temp_directory_path() /
               ("tabulo-host-test-" + std::to_string(platform::currentProcessId()))) {
      fs::create_directories(path / "windows");
      fs::permissions(path / "windows", fs::perms::owner_all, fs::perm_options::replace);
      platform::setEnvironmentVariable("TABULO_WINDOW_DIR", (path / "windows").string());
    }
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
    fs::path path;
  };
  static const Folder folder;
  return folder.path;
}

// Writes a file into the test folder and returns its path.
inline std::string writeTestFile(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = testFolder() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

}  // namespace tabulo::host::testing

#endif  // TABULO_HOST_HOST_TEST_SUPPORT_H_
