// Windows narrow text: the system's ANSI code page.
#include "platform/code_page.h"

#include <windows.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace tabulo::platform {
namespace {

// The system's calls count in int: longer text is refused, never cut.
int windowsCount(size_t n) {
  // The cast would turn a count of 2^32 - 1 into -1, which the Windows calls take to mean text
  // that ends at a zero.
  if (n > static_cast<size_t>(INT_MAX)) throw std::length_error("a text too long to convert");
  return static_cast<int>(n);
}

// The code page of narrow text: the ANSI code page unless a test chose
// another one.
std::atomic<UINT> gCodePage{CP_ACP};

// May return the placeholder CP_ACP, which the conversion calls accept as it is; code that
// compares page numbers has to resolve it with GetACP first.
UINT windowsCodePage() { return gCodePage.load(std::memory_order_acquire); }

}  // namespace

// Returns the units that the whole text needs, even when `capacity` is smaller, so a null `out`
// asks for the size alone. No terminator is added, and 0 also stands for a failed conversion.
size_t narrowToWide(const char* bytes, size_t byteCount, char16_t* out,
                    size_t capacity) {
  // The system call treats a zero count as an error, so empty text is answered here.
  if (byteCount == 0) return 0;
  const int needed = MultiByteToWideChar(windowsCodePage(), 0, bytes, windowsCount(byteCount), nullptr, 0);
  if (out == nullptr || needed <= 0) return needed > 0 ? needed : 0;
  if (static_cast<size_t>(needed) <= capacity) {
    MultiByteToWideChar(windowsCodePage(), 0, bytes, windowsCount(byteCount),
                        reinterpret_cast<wchar_t*>(out), needed);
  } else {
    // Given too small a buffer the system call fails, so the text is converted whole and its start
    // copied: with 5 units needed and room for 3, three are written and 5 is returned.
    std::vector<wchar_t> whole(needed);
    MultiByteToWideChar(windowsCodePage(), 0, bytes, windowsCount(byteCount), whole.data(), needed);
    for (size_t i = 0; i < capacity; ++i) out[i] = whole[i];
  }
  return needed;
}

// Sizes and return value work as in narrowToWide. The two null arguments at the end let the system
// put its default character for what the code page lacks; for UTF-8 they must be null.
size_t wideToNarrow(const char16_t* units, size_t unitCount, char* out,
                    size_t capacity) {
  if (unitCount == 0) return 0;
  const auto* wide = reinterpret_cast<const wchar_t*>(units);
  const int needed = WideCharToMultiByte(windowsCodePage(), 0, wide, windowsCount(unitCount),
                                         nullptr, 0, nullptr, nullptr);
  if (out == nullptr || needed <= 0) return needed > 0 ? needed : 0;
  if (static_cast<size_t>(needed) <= capacity) {
    WideCharToMultiByte(windowsCodePage(), 0, wide, windowsCount(unitCount), out, needed,
                        nullptr, nullptr);
  } else {
    std::vector<char> whole(needed);
    WideCharToMultiByte(windowsCodePage(), 0, wide, windowsCount(unitCount), whole.data(),
                        needed, nullptr, nullptr);
    // The cut counts bytes, not characters: in UTF-8 a capacity of 1 keeps only the C3 of C3 A9.
    for (size_t i = 0; i < capacity; ++i) out[i] = whole[i];
  }
  return needed;
}

size_t maxConversionInput() { return static_cast<size_t>(INT_MAX); }

bool narrowIsUtf8() {
  const UINT codePage = windowsCodePage();
  // CP_ACP never equals CP_UTF8, even where the ANSI code page is UTF-8, hence the lookup.
  return (codePage == CP_ACP ? GetACP() : codePage) == CP_UTF8;
}

bool narrowIsStateful() {
  UINT codePage = windowsCodePage();
  if (codePage == CP_ACP) codePage = GetACP();
  // The ISO-2022 forms, HZ and UTF-7; no system has one as its ANSI code page.
  return (codePage >= 50220 && codePage <= 50229) || codePage == 52936 || codePage == CP_UTF7;
}

bool chooseNarrowCharset() { return false; }  // the system's ANSI code page

bool narrowCharsetAccepted(const char* name) {
  if (name == nullptr || *name == 0) return true;
  char* end = nullptr;
  const unsigned long codePage = std::strtoul(name, &end, 10);
  // The whole name must be a decimal number: "1252x" stops at the x and is refused, and so is
  // "-1", which wraps to a value above 0xFFFF.
  return end != name && *end == 0 && codePage <= 0xFFFF && IsValidCodePage(codePage);
}

// Null brings back the ANSI code page. An empty name is refused here, though narrowCharsetAccepted
// takes it, and a refusal leaves the current page in place.
bool useNarrowCharsetForTesting(const char* name) {
  if (name == nullptr) {
    gCodePage.store(CP_ACP, std::memory_order_release);
    return true;
  }
  char* end = nullptr;
  const unsigned long codePage = std::strtoul(name, &end, 10);
  if (end == name || *end != 0 || codePage > 0xFFFF || !IsValidCodePage(codePage)) return false;
  gCodePage.store(static_cast<UINT>(codePage), std::memory_order_release);
  return true;
}

}  // namespace tabulo::platform
