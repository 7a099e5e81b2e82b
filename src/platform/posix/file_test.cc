// POSIX file opening: only regular files open, and opening never blocks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/file.h"

namespace tabulo::platform {
namespace {

std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

bool opens(const std::string& path) {
  ReadFile file;
  const std::u16string wide = widen(path);
  return file.open(wide.data(), wide.size());
}

TEST(PosixReadFile, OnlyRegularFilesOpen) {
  const std::string dir = ::testing::TempDir() + "tabulo-file-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string regular = dir + "/table.tsv";
  FILE* out = std::fopen(regular.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs("A\nx\n", out);
  std::fclose(out);

  EXPECT_TRUE(opens(regular));
  EXPECT_FALSE(opens(fifo));  // with no writer, an ordinary open would wait for ever
  EXPECT_FALSE(opens("/dev/zero"));  // a line that never ends
  EXPECT_FALSE(opens(dir));

  unlink(regular.c_str());
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace tabulo::platform
