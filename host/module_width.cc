/*
 * Finds out whether a Windows DLL is 32-bit or 64-bit by reading a few header bytes, without
 * loading it, and words a mismatch for the user. widthMismatch() relies on windowsModuleWidth(),
 * which goes from "MZ" through the offset at 0x3C to the signature and the machine field. A failed
 * step gives 0, and 0 produces no sentence.
 */
#include "host/module_width.h"

#include <cstdint>
#include <fstream>

namespace tabulo::host {
namespace {

// Little-endian fields of the PE layout: the DOS header's e_lfanew at 0x3C
// points at "PE\0\0", which the COFF header's machine field follows.
constexpr std::streamoff kNewHeaderOffsetAt = 0x3C;
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kMachineArm64 = 0xAA64;

// A read that comes up short counts as a failure, so bytes left over from an earlier read are
// never taken for new ones.
bool readBytes(std::ifstream& file, std::streamoff at, unsigned char* out, std::streamsize count) {
  file.seekg(at);
  return static_cast<bool>(file.read(reinterpret_cast<char*>(out), count));
}

// Starts at the highest byte: 64 86 becomes 0x86, then 0x8664.
uint32_t littleEndian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

int windowsModuleWidth(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Six bytes fit the largest read: the four-byte signature and the two-byte machine field.
  unsigned char bytes[6];
  if (!file || !readBytes(file, 0, bytes, 2) || bytes[0] != 'M' || bytes[1] != 'Z') return 0;
  if (!readBytes(file, kNewHeaderOffsetAt, bytes, 4)) return 0;
  const uint32_t header = littleEndian(bytes, 4);
  // The offset comes from the file itself; one that points past the end makes the read fail, which
  // gives 0.
  if (!readBytes(file, static_cast<std::streamoff>(header), bytes, 6)) return 0;
  if (bytes[0] != 'P' || bytes[1] != 'E' || bytes[2] != 0 || bytes[3] != 0) return 0;
  switch (littleEndian(bytes + 4, 2)) {
    case kMachineI386: return 32;
    case kMachineAmd64:
    case kMachineArm64: return 64;
    default: return 0;
  }
}

std::string widthMismatch(const std::string& path) {
  const int width = windowsModuleWidth(path);
  if (width == 0 || width == kProgramWidth) return std::string();
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name + " is a " + std::to_string(width) + "-bit DLL and this program is " +
         std::to_string(kProgramWidth) + "-bit: a program loads only a DLL of its own width";
}

}  // namespace tabulo::host
