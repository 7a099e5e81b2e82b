// Windows narrow text: the system's ANSI code page.
#include "platform/code_page.h"

#include <windows.h>

#include <climits>
#include <vector>

namespace tabulo::platform {
namespace {

int windowsClamp(size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

}  // namespace

size_t narrowToWide(const char* bytes, size_t byteCount, char16_t* out,
                    size_t capacity) {
  if (byteCount == 0) return 0;
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes, windowsClamp(byteCount), nullptr, 0);
  if (out == nullptr || needed <= 0) return needed > 0 ? needed : 0;
  if (static_cast<size_t>(needed) <= capacity) {
    MultiByteToWideChar(CP_ACP, 0, bytes, windowsClamp(byteCount),
                        reinterpret_cast<wchar_t*>(out), needed);
  } else {
    std::vector<wchar_t> whole(needed);
    MultiByteToWideChar(CP_ACP, 0, bytes, windowsClamp(byteCount), whole.data(), needed);
    for (size_t i = 0; i < capacity; ++i) out[i] = whole[i];
  }
  return needed;
}

size_t wideToNarrow(const char16_t* units, size_t unitCount, char* out,
                    size_t capacity) {
  if (unitCount == 0) return 0;
  const auto* wide = reinterpret_cast<const wchar_t*>(units);
  const int needed = WideCharToMultiByte(CP_ACP, 0, wide, windowsClamp(unitCount),
                                         nullptr, 0, nullptr, nullptr);
  if (out == nullptr || needed <= 0) return needed > 0 ? needed : 0;
  if (static_cast<size_t>(needed) <= capacity) {
    WideCharToMultiByte(CP_ACP, 0, wide, windowsClamp(unitCount), out, needed,
                        nullptr, nullptr);
  } else {
    std::vector<char> whole(needed);
    WideCharToMultiByte(CP_ACP, 0, wide, windowsClamp(unitCount), whole.data(),
                        needed, nullptr, nullptr);
    for (size_t i = 0; i < capacity; ++i) out[i] = whole[i];
  }
  return needed;
}

bool narrowIsUtf8() { return GetACP() == CP_UTF8; }

bool chooseNarrowCharset() { return false; }  // the system's ANSI code page

}  // namespace tabulo::platform
