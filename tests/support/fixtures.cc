/*
 * Supplies test data and converts test text between encodings, plus a plain reading of quoted
 * tables to compare other results with. Temporary files get their bytes in the constructor and
 * lose them in the destructor, so a path is good only while its object lives. Text conversions
 * into UTF-16 go through one decoder, and those back to UTF-8 through one encoder. The window
 * directory is made once per process and stays until static objects are destroyed.
 */
#include "support/fixtures.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/code_page.h"
#include "platform/process.h"

namespace tabulo::testing {
namespace {
// Atomic, so files made by several threads at once still get different numbers.
std::atomic<int> gFileCounter{0};

// Test text is UTF-8 whatever the platform's narrow charset is.
std::u16string decodeUtf8(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    uint32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if (c >> 5 == 6) { cp = c & 0x1F; extra = 1; }
    else if (c >> 4 == 14) { cp = c & 0x0F; extra = 2; }
    else { cp = c & 0x07; extra = 3; }
    ++i;
    // The bound on i ends a sequence cut off by the end of the text without reading past it.
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (s[i] & 0x3F);
    // Units above 0xFFFF need a surrogate pair: for U+1F600 the remainder 0xF600 gives 0x3D and
    // 0x200, so D83D then DE00.
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}
}  // namespace

TempFile::TempFile(const std::string& bytes, const std::string& suffix) {
  const auto dir = std::filesystem::temp_directory_path();
  // Unique across the processes that ctest runs side by side.
  path_ = (dir / ("tabulo-test-" + std::to_string(platform::currentProcessId()) + "-" +
                  std::to_string(gFileCounter++) + suffix))
              .string();
  // Binary mode keeps LF from becoming CR LF on Windows; the stream closes as the constructor
  // ends, so a reader then finds the whole file.
  std::ofstream out(path_, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

std::u16string TempFile::widePath() const { return decodeUtf8(path_); }

std::u16string utf16(const std::string& text) { return decodeUtf8(text); }

std::string utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) { out.push_back(static_cast<char>(0xC0 | (cp >> 6))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
    else if (cp < 0x10000) { out.push_back(static_cast<char>(0xE0 | (cp >> 12))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
    else { out.push_back(static_cast<char>(0xF0 | (cp >> 18))); out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
  }
  return out;
}

std::string utf8(const char16_t* text) { return utf8(std::u16string(text != nullptr ? text : u"")); }

// Copies by length, so a zero unit inside the text does not cut it short.
std::string utf8(const WideString& text) {
  return utf8(std::u16string(text.buffer(), text.length()));
}

}  // namespace tabulo::testing

namespace tabulo::testing {

// Removes the directory when the test program ends.
struct WindowDirectory {
  std::string path;
  ~WindowDirectory() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

void useFreshWindowDirectory() {
#if !defined(_WIN32)
  static WindowDirectory directory;
  // A set path means an earlier call did the work; later calls must not wipe a directory already
  // in use.
  if (!directory.path.empty()) return;
  const auto base = std::filesystem::temp_directory_path() /
                    ("tabulo-windows-test-" + std::to_string(platform::currentProcessId()));
  // A process id can be reused, so a directory left by an earlier run may have this name.
  std::filesystem::remove_all(base);
  std::filesystem::create_directory(base);
  std::filesystem::permissions(base, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  directory.path = base.string();
  platform::setEnvironmentVariable("TABULO_WINDOW_DIR", directory.path);
#endif
}

std::string utf16Bytes(const std::string& utf8, bool bigEndian) {
  std::string bytes;
  for (char16_t unit : utf16(utf8)) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

std::vector<std::string> markedRecords(const std::string& text, bool* strayQuote) {
  std::vector<std::string> records;
  if (strayQuote != nullptr) *strayQuote = false;
  size_t start = 0;
  size_t end = text.size();
  bool inQuote = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inQuote) {
      if (c == '"') {
        // A doubled quote is a literal one: both are skipped and the cell stays open.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          ++i;
        } else {
          inQuote = false;
        }
      }
      continue;
    }
    // Reached only outside quotes; inside a quoted cell 0x1A is ordinary content.
    if (c == '\x1A') {
      end = i;
      break;
    }
    if (c == '\n') {
      size_t length = i - start;
      // The length check keeps an empty record from looking at the character before its start.
      if (length > 0 && text[i - 1] == '\r') --length;
      records.push_back((quoted ? "*" : "") + text.substr(start, length));
      start = i + 1;
      quoted = false;
    } else if (c == '"' && (i == start || text[i - 1] == '\t')) {
      inQuote = quoted = true;
    } else if (c == '"' && strayQuote != nullptr) {
      *strayQuote = true;
    }
  }
  // Keeps a last record without LF; text that ends in LF adds no empty one. For a, tab, "x LF y",
  // CR LF, b the result is two records, the first starred with its inner LF kept, then b.
  if (start < end) records.push_back((quoted ? "*" : "") + text.substr(start, end - start));
  return records;
}

}  // namespace tabulo::testing
