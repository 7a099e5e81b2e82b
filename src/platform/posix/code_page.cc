// POSIX narrow charset: UTF-8 by our own code (utf8.cc), or the charset that
// TABULO_CODEPAGE names through iconv; never the process's locale.
#include "platform/code_page.h"

#include <errno.h>
#include <iconv.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace tabulo::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The charset chosen at module start; null for UTF-8. Set once, before any
// conversion runs, and never freed (a module may start again).
std::atomic<const char*> gCharset{nullptr};
// Whether that charset is stateful; written before gCharset.
std::atomic<bool> gStateful{false};

const char* posixWideCharset() {
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// One conversion direction of the chosen charset for the calling thread:
// an iconv descriptor keeps shift state, so no two threads share one.
class PosixConverter {
 public:
  PosixConverter(bool toWide) : toWide_(toWide) {}
  ~PosixConverter() { close(); }
  PosixConverter(const PosixConverter&) = delete;
  PosixConverter& operator=(const PosixConverter&) = delete;

  // The descriptor for `charset`, reset to its initial state; null when
  // iconv cannot convert it.
  iconv_t get(const char* charset) {
    if (charset != charset_) {
      close();
      charset_ = charset;
      descriptor_ = toWide_ ? iconv_open(posixWideCharset(), charset)
                            : iconv_open(charset, posixWideCharset());
    }
    if (descriptor_ == reinterpret_cast<iconv_t>(-1)) return nullptr;
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    return descriptor_;
  }

 private:
  void close() {
    if (descriptor_ != reinterpret_cast<iconv_t>(-1)) iconv_close(descriptor_);
    descriptor_ = reinterpret_cast<iconv_t>(-1);
  }
  const bool toWide_;
  const char* charset_ = nullptr;
  iconv_t descriptor_ = reinterpret_cast<iconv_t>(-1);
};

// Runs iconv over the whole input, writing into `out` up to `capacity`
// elements of `unitSize` bytes and counting the rest through a scratch
// block; an input sequence iconv rejects is replaced by `replacement` and
// skipped by `skip` bytes. Returns the elements the full output needs.
size_t posixConvert(iconv_t descriptor, const char* input, size_t inputBytes, char* out,
                    size_t capacity, size_t unitSize, const char* replacement,
                    size_t skip) {
  char scratch[4096];
  size_t produced = 0;  // bytes of output, written or counted
  const size_t outBytes = out != nullptr ? capacity * unitSize : 0;
  char* in = const_cast<char*>(input);
  size_t inLeft = inputBytes;
  auto emit = [&](const char* bytes, size_t size) {
    for (size_t k = 0; k < size; ++k, ++produced) {
      if (produced < outBytes) out[produced] = bytes[k];
    }
  };
  bool flushed = false;
  while (inLeft > 0 || !flushed) {
    char* target;
    size_t room;
    const bool intoOut = produced < outBytes;
    if (intoOut) {
      target = out + produced;
      room = outBytes - produced;
    } else {
      target = scratch;
      room = sizeof(scratch);
    }
    char* at = target;
    size_t result;
    if (inLeft == 0) {
      result = iconv(descriptor, nullptr, nullptr, &at, &room);  // the closing shift
      produced += static_cast<size_t>(at - target);
      flushed = result != static_cast<size_t>(-1) || errno != E2BIG;
      continue;
    }
    result = iconv(descriptor, &in, &inLeft, &at, &room);
    produced += static_cast<size_t>(at - target);
    if (result != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;  // more room next round (scratch when out is full)
    // EILSEQ: a sequence the charset rejects; EINVAL: one cut off at the end.
    emit(replacement, unitSize);
    const size_t step = errno == EINVAL ? inLeft : (skip < inLeft ? skip : inLeft);
    in += step;
    inLeft -= step;
  }
  return produced / unitSize;
}

// The name as a string that lives as long as the process: converters on
// other threads may still compare against an earlier choice. Each name is
// kept once, however often it is chosen.
const char* posixKeptName(const char* name) {
  static std::mutex mutex;
  static std::deque<std::string> names;  // guarded by mutex; never shrinks
  std::lock_guard<std::mutex> lock(mutex);
  for (const std::string& kept : names) {
    if (kept == name) return kept.c_str();
  }
  return names.emplace_back(name).c_str();
}

// Whether converting some character into `charset` leaves a shift state
// that must be closed by further bytes: the mark of a stateful charset.
// Encodes one unit from the converter's initial state into `out`:
// *beforeClose bytes for the unit, *afterClose once the shift is closed.
// False when the unit cannot be encoded.
bool encodeFromInitialState(iconv_t descriptor, char16_t unit, char* out, size_t capacity,
                            size_t* beforeClose, size_t* afterClose) {
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  char16_t in[1] = {unit};
  char* inAt = reinterpret_cast<char*>(in);
  size_t inLeft = sizeof in;
  char* outAt = out;
  size_t outLeft = capacity;
  if (iconv(descriptor, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1)) return false;
  *beforeClose = static_cast<size_t>(outAt - out);
  const bool closed = iconv(descriptor, nullptr, nullptr, &outAt, &outLeft) != static_cast<size_t>(-1);
  *afterClose = static_cast<size_t>(outAt - out);
  return closed;
}

bool posixCharsetIsStateful(const char* charset) {
  const iconv_t descriptor = iconv_open(charset, posixWideCharset());
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return false;
  bool stateful = false;
  // Kana, a Han character, Hangul, Latin and Cyrillic letters: one of them
  // leaves the initial state in every stateful charset that iconv knows.
  for (const char16_t unit : {u'\u3042', u'\u4E00', u'\uAC00', u'\u00E9', u'\u0416', u'A'}) {
    char out[32];
    size_t beforeClose = 0;
    size_t afterClose = 0;
    encodeFromInitialState(descriptor, unit, out, sizeof out, &beforeClose, &afterClose);
    if (afterClose != beforeClose) {
      stateful = true;
      break;
    }
  }
  iconv_close(descriptor);
  return stateful;
}

// Whether `charset` keeps ASCII as single bytes: every ASCII character that
// the converter encodes at all (from the initial state, shift closed)
// becomes its own byte, and the characters of portable file names all do.
// UTF-16 and UTF-32 (zero bytes), UTF-7 ('+'), EBCDIC and the like fail:
// a path of ASCII would not reach the file system as written.
bool posixCharsetKeepsAscii(const char* charset) {
  const iconv_t descriptor = iconv_open(charset, posixWideCharset());
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return false;
  bool keeps = true;
  for (char16_t unit = 1; unit < 0x80 && keeps; ++unit) {
    char out[16];
    size_t beforeClose = 0;
    size_t length = 0;
    const bool encoded = encodeFromInitialState(descriptor, unit, out, sizeof out, &beforeClose, &length);
    const bool portable = (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') ||
                          (unit >= u'a' && unit <= u'z') || unit == u'.' || unit == u'_' ||
                          unit == u'-' || unit == u'/';
    if (encoded) {
      keeps = length == 1 && out[0] == static_cast<char>(unit);
    } else {
      keeps = !portable;
    }
  }
  iconv_close(descriptor);
  return keeps;
}

// Whether no character outside ASCII becomes a byte that means something in
// a path or a table line: a control character (TAB, LF, CR, ESC, SO, SI,
// Ctrl-Z), a blank, or the punctuation up to '/' ('"', '.' and '/' among
// them). Bytes from '0' on may appear: the digits in GB18030's four-byte
// characters, the trail bytes of the double-byte code pages (from 0x40, in
// JOHAB from 0x31). Stateful charsets fail (their escapes and shifts are
// such bytes, and in ISO-2022 a character's bytes are ASCII letters and
// punctuation), as do HZ and the like: a character could open a subfolder,
// or name "..". Every unit of the Basic Multilingual Plane outside ASCII
// is tried.
bool posixCharsetKeepsPathBytes(const char* charset) {
  const iconv_t descriptor = iconv_open(charset, posixWideCharset());
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return false;
  bool keeps = true;
  for (uint32_t value = 0x80; value <= 0xFFFF && keeps; ++value) {
    if (value >= 0xD800 && value <= 0xDFFF) continue;
    char out[32];
    size_t beforeClose = 0;
    size_t length = 0;
    if (!encodeFromInitialState(descriptor, static_cast<char16_t>(value), out, sizeof out,
                                &beforeClose, &length)) {
      continue;  // not in the charset: written as '?' by the converter
    }
    for (size_t i = 0; i < length && keeps; ++i) {
      const auto byte = static_cast<unsigned char>(out[i]);
      keeps = byte >= '0';
    }
  }
  iconv_close(descriptor);
  return keeps;
}

// Both checks that make a charset usable for paths and table text.
bool posixCharsetAcceptable(const char* charset) {
  return posixCharsetKeepsAscii(charset) && posixCharsetKeepsPathBytes(charset);
}

// Makes `name` the narrow charset; null, empty or a spelling of UTF-8 mean
// UTF-8. Returns false, changing nothing, for a name iconv cannot convert
// or a charset that does not keep ASCII; when the name comes from the
// `environment`, also for one that writes path bytes inside characters.
bool posixUseCharset(const char* name, bool environment) {
  std::string folded;
  for (const char* c = name != nullptr ? name : ""; *c != 0; ++c) {
    if (*c != '-' && *c != '_') folded += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 32 : *c);
  }
  if (folded.empty() || folded == "UTF8") {
    gStateful.store(false);
    gCharset.store(nullptr);
    return true;
  }
  const iconv_t probe = iconv_open(posixWideCharset(), name);
  if (probe == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(probe);
  if (environment ? !posixCharsetAcceptable(name) : !posixCharsetKeepsAscii(name)) return false;
  gStateful.store(posixCharsetIsStateful(name));
  gCharset.store(posixKeptName(name), std::memory_order_release);
  return true;
}

}  // namespace

bool chooseNarrowCharset() {
  if (!posixUseCharset(std::getenv("TABULO_CODEPAGE"), true)) posixUseCharset(nullptr, true);  // UTF-8
  return gCharset.load() != nullptr;
}

// Tests may also choose the stateful charsets that the environment may not
// name, so that the readers' handling of shift states stays exact.
bool useNarrowCharsetForTesting(const char* name) { return posixUseCharset(name, false); }

bool narrowCharsetAccepted(const char* name) {
  if (name == nullptr || *name == 0) return true;
  const iconv_t probe = iconv_open(posixWideCharset(), name);
  if (probe == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(probe);
  return posixCharsetAcceptable(name);
}

size_t narrowToWide(const char* bytes, size_t byteCount, char16_t* out,
                    size_t capacity) {
  if (const char* charset = gCharset.load(std::memory_order_acquire)) {
    thread_local PosixConverter converter(/*toWide=*/true);
    if (iconv_t descriptor = converter.get(charset)) {
      const char16_t replacement = kReplacement;
      return posixConvert(descriptor, bytes, byteCount, reinterpret_cast<char*>(out), capacity,
                          sizeof(char16_t), reinterpret_cast<const char*>(&replacement), 1);
    }
  }
  return utf8ToWide(bytes, byteCount, out, capacity);
}

size_t wideToNarrow(const char16_t* units, size_t unitCount, char* out,
                    size_t capacity) {
  if (const char* charset = gCharset.load(std::memory_order_acquire)) {
    thread_local PosixConverter converter(/*toWide=*/false);
    if (iconv_t descriptor = converter.get(charset)) {
      return posixConvert(descriptor, reinterpret_cast<const char*>(units),
                          unitCount * sizeof(char16_t), out, capacity, 1, "?",
                          sizeof(char16_t));
    }
  }
  size_t written = 0;
  auto put = [&](unsigned value) {
    if (out != nullptr && written < capacity) out[written] = static_cast<char>(value);
    ++written;
  };
  for (size_t i = 0; i < unitCount; ++i) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < unitCount &&
        units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      put('?');
      continue;
    }
    if (cp < 0x80) {
      put(cp);
    } else if (cp < 0x800) {
      put(0xC0 | (cp >> 6)); put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      put(0xE0 | (cp >> 12)); put(0x80 | ((cp >> 6) & 0x3F)); put(0x80 | (cp & 0x3F));
    } else {
      put(0xF0 | (cp >> 18)); put(0x80 | ((cp >> 12) & 0x3F));
      put(0x80 | ((cp >> 6) & 0x3F)); put(0x80 | (cp & 0x3F));
    }
  }
  return written;
}

size_t maxConversionInput() { return SIZE_MAX; }

bool narrowIsUtf8() { return gCharset.load(std::memory_order_acquire) == nullptr; }

bool narrowIsStateful() { return gStateful.load(std::memory_order_acquire); }

}  // namespace tabulo::platform
