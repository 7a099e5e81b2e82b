/*
 * Checks the width reader and its mismatch sentence against tiny files written to the test's
 * temporary folder. writeModule() fills in just the bytes the reader looks at and returns the path
 * for the test to pass on. Nothing loads these files, so the tests also run on systems that have
 * no DLLs.
 */
#include "host/module_width.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace tabulo::host {
namespace {

// A file with a DOS header pointing at "PE\0\0" and the given machine field
// at offset 0x80, cut to `size` bytes.
std::string writeModule(const std::string& name, uint16_t machine, bool peSignature = true,
                        size_t size = 0x86) {
  // 0x86 is 0x80 plus four signature bytes and two machine bytes, so the file ends right after the
  // machine field.
  std::string bytes(0x86, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The other three bytes of the offset stay zero, so it reads as 0x00000080.
  bytes[0x3C] = static_cast<char>(0x80);
  if (peSignature) {
    bytes[0x80] = 'P';
    bytes[0x81] = 'E';
  }
  bytes[0x84] = static_cast<char>(machine & 0xFF);
  bytes[0x85] = static_cast<char>(machine >> 8);
  // Cut to 0x84 bytes, the file keeps its signature but loses the machine field, and the six-byte
  // read fails.
  bytes.resize(size);
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(ModuleWidthTest, ReadsTheMachineOfAWindowsModule) {
  struct Case {
    std::string path;
    int width;
  };
  const Case cases[] = {
      {writeModule("i386.dll", 0x014C), 32},
      {writeModule("amd64.dll", 0x8664), 64},
      {writeModule("arm64.dll", 0xAA64), 64},
      {writeModule("other-machine.dll", 0x01C4), 0},
      {writeModule("no-pe.dll", 0x014C, false), 0},
      {writeModule("cut-short.dll", 0x014C, true, 0x84), 0},
      {::testing::TempDir() + "missing.dll", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(windowsModuleWidth(c.path), c.width) << c.path;
  EXPECT_EQ(windowsModuleWidth(TABULO_MODULE_PATH), 0);  // this system's module, not PE
}

TEST(ModuleWidthTest, NamesAMismatchOnlyForTheOtherWidth) {
  // Derived from the build's own width, so the test holds in 32-bit and 64-bit builds alike.
  const int other = kProgramWidth == 32 ? 64 : 32;
  const std::string otherModule =
      writeModule("Tabulo.dll", other == 32 ? 0x014C : 0x8664);
  EXPECT_EQ(widthMismatch(otherModule),
            "Tabulo.dll is a " + std::to_string(other) + "-bit DLL and this program is " +
                std::to_string(kProgramWidth) + "-bit: a program loads only a DLL of its own width");
  EXPECT_EQ(widthMismatch(writeModule("own.dll", kProgramWidth == 32 ? 0x014C : 0x8664)), "");
  EXPECT_EQ(widthMismatch(TABULO_MODULE_PATH), "");
}

}  // namespace
}  // namespace tabulo::host
