// The paths of readUtf8AsLatin1.
#include "platform/utf8_latin1.h"

#include <bit>
#include <cstring>

#include "platform/byte_words.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TABULO_UTF8_LATIN1_X86 1
#endif

namespace tabulo::platform {
namespace {

static_assert(kLatin1TabSpare >= kAppendBitsSpare, "a step lists its TABs with appendBits");

// The value of a lead byte C2/C3 and its continuation byte.
inline unsigned char latin1Of(unsigned char lead, unsigned char continuation) {
  return static_cast<unsigned char>((lead & 0x03) << 6 | (continuation & 0x3F));
}

bool readByWords(const unsigned char* in, size_t size, unsigned char* out, uint32_t* tabs,
                 Latin1Text* text) {
  const uint64_t tabBytes = kOnes * '\t';
  uint64_t zeros = 0;
  uint32_t tabCount = 0;
  size_t i = 0;
  size_t written = 0;
  while (i < size) {
    // ASCII eight bytes at a time: the common case between accents.
    if (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, in + i, sizeof word);
      if ((word & kHighBits) == 0) {
        std::memcpy(out + written, &word, sizeof word);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        zeros |= zeroBytes(word);
        appendBits(zeroBytes(word ^ tabBytes), static_cast<uint32_t>(written), 8, tabs,
                   &tabCount);
        i += 8;
        written += 8;
        continue;
      }
    }
    const unsigned char lead = in[i];
    if (lead < 0x80) {
      if (lead == '\t') tabs[tabCount++] = static_cast<uint32_t>(written);
      zeros |= lead == 0 ? 1 : 0;
      out[written++] = lead;
      ++i;
    } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < size && (in[i + 1] & 0xC0) == 0x80) {
      out[written++] = latin1Of(lead, in[i + 1]);
      i += 2;
    } else {
      return false;
    }
  }
  text->length = static_cast<uint32_t>(written);
  text->tabCount = tabCount;
  text->anyZero = zeros != 0;
  return true;
}

#if defined(TABULO_UTF8_LATIN1_X86)

// For each mask of 8 bits, the shuffle that gathers the bytes whose bit is
// clear to the front, and how many there are: a step drops the
// continuation bytes of its 16 with two of them, one per half.
struct Gather {
  alignas(16) unsigned char shuffle[256][16];
  unsigned char kept[256];
};

constexpr Gather makeGather() {
  Gather gather{};
  for (int mask = 0; mask < 256; ++mask) {
    int kept = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if ((mask >> bit & 1) == 0) gather.shuffle[mask][kept++] = static_cast<unsigned char>(bit);
    }
    gather.kept[mask] = static_cast<unsigned char>(kept);
    for (int k = kept; k < 16; ++k) gather.shuffle[mask][k] = 0x80;  // a zero byte
  }
  return gather;
}

constexpr Gather kGather = makeGather();

__attribute__((target("ssse3"), always_inline)) inline uint32_t bitsOf(__m128i lanes) {
  return static_cast<uint32_t>(_mm_movemask_epi8(lanes));
}

__attribute__((target("ssse3"), always_inline)) inline __m128i equal(__m128i lanes, int value) {
  return _mm_cmpeq_epi8(lanes, _mm_set1_epi8(static_cast<char>(value)));
}

// One step: `count` (1..16) bytes of `v` from the text, of which more
// follow when `more`. Writes their characters at out + *written, their TABs'
// offsets to tabs, and returns how many bytes it took (a lead in the last
// place waits for the next step), or 0 when some character is refused.
__attribute__((target("ssse3,popcnt"), always_inline)) inline uint32_t readStep(__m128i v, uint32_t count, bool more,
                                                          unsigned char* out, size_t* written,
                                                          uint32_t* tabs, uint32_t* tabCount,
                                                          uint32_t* zeros) {
  const uint32_t keep = count >= 16 ? 0xFFFFu : (1u << count) - 1;
  uint32_t high = bitsOf(v) & keep;
  *zeros |= bitsOf(equal(v, 0)) & keep;
  const auto base = static_cast<uint32_t>(*written);
  if (high == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + *written), v);
    appendBits(bitsOf(equal(v, '\t')) & keep, base, 1, tabs, tabCount);
    *written += count;
    return count;
  }
  const __m128i leads = equal(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE))), 0xC2);
  uint32_t lead = bitsOf(leads) & keep;
  const uint32_t continuation =
      bitsOf(equal(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))), 0x80)) & keep;
  uint32_t taken = count;
  const uint32_t last = 1u << (count - 1);
  if ((lead & last) != 0) {
    if (!more) return 0;  // the text ends inside the character
    taken = count - 1;
    lead &= ~last;
    high &= ~last;
  }
  // Every high byte is a lead or a continuation, and every lead is followed
  // by a continuation and every continuation follows a lead.
  if ((lead | continuation) != high || lead << 1 != continuation) return 0;
  // A lead's character: its low two bits over the low six of the next byte.
  const __m128i joined = _mm_or_si128(
      _mm_and_si128(_mm_slli_epi16(v, 6), _mm_set1_epi8(static_cast<char>(0xC0))),
      _mm_and_si128(_mm_srli_si128(v, 1), _mm_set1_epi8(0x3F)));
  const __m128i characters = _mm_or_si128(_mm_and_si128(leads, joined), _mm_andnot_si128(leads, v));
  // Dropped: the continuation bytes, and whatever lies past the bytes taken.
  const uint32_t dropped = continuation | (0xFFFFu & ~((1u << taken) - 1));
  const uint32_t lowMask = dropped & 0xFF;
  const uint32_t highMask = dropped >> 8;
  const __m128i low = _mm_shuffle_epi8(
      characters, _mm_load_si128(reinterpret_cast<const __m128i*>(kGather.shuffle[lowMask])));
  const __m128i upper =
      _mm_shuffle_epi8(_mm_srli_si128(characters, 8),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(kGather.shuffle[highMask])));
  const uint32_t lowKept = kGather.kept[lowMask];
  const uint32_t highKept = kGather.kept[highMask];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + *written), low);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + *written + lowKept), upper);
  // TABs are ASCII and never dropped; found again where they now stand.
  const uint32_t tabBits = (bitsOf(equal(low, '\t')) & ((1u << lowKept) - 1)) |
                           (bitsOf(equal(upper, '\t')) & ((1u << highKept) - 1)) << lowKept;
  appendBits(tabBits, base, 1, tabs, tabCount);
  *written += lowKept + highKept;
  return taken;
}

__attribute__((target("ssse3,popcnt"))) bool readBySsse3(const unsigned char* in, size_t size,
                                                  unsigned char* out, uint32_t* tabs,
                                                  Latin1Text* text) {
  uint32_t zeros = 0;
  uint32_t tabCount = 0;
  size_t written = 0;
  size_t i = 0;
  while (size - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const uint32_t taken = readStep(v, 16, size - i > 16, out, &written, tabs, &tabCount, &zeros);
    if (taken == 0) return false;
    i += taken;
  }
  // The last bytes, from a copy: nothing past the text is read.
  while (i < size) {
    alignas(16) unsigned char rest[16] = {};
    const auto count = static_cast<uint32_t>(size - i);
    std::memcpy(rest, in + i, count);
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(rest));
    const uint32_t taken = readStep(v, count, false, out, &written, tabs, &tabCount, &zeros);
    if (taken == 0) return false;
    i += taken;
  }
  text->length = static_cast<uint32_t>(written);
  text->tabCount = tabCount;
  text->anyZero = zeros != 0;
  return true;
}

bool processorHasSsse3AndPopcnt() {
  __builtin_cpu_init();  // static objects may be made before the library's own
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}

#endif

using ReadPath = bool (*)(const unsigned char*, size_t, unsigned char*, uint32_t*, Latin1Text*);

ReadPath pathFor(Latin1Path path) {
#if defined(TABULO_UTF8_LATIN1_X86)
  if (path == Latin1Path::kSsse3) return readBySsse3;
#endif
  static_cast<void>(path);
  return readByWords;
}

const ReadPath gFastest =
    pathFor(latin1PathAvailable(Latin1Path::kSsse3) ? Latin1Path::kSsse3 : Latin1Path::kWord);

}  // namespace

bool latin1PathAvailable(Latin1Path path) {
  if (path == Latin1Path::kWord) return true;
#if defined(TABULO_UTF8_LATIN1_X86)
  return processorHasSsse3AndPopcnt();
#else
  return false;
#endif
}

bool readUtf8AsLatin1(const unsigned char* in, size_t size, unsigned char* out, uint32_t* tabs,
                      Latin1Text* text) {
  return gFastest(in, size, out, tabs, text);
}

bool readUtf8AsLatin1By(Latin1Path path, const unsigned char* in, size_t size,
                        unsigned char* out, uint32_t* tabs, Latin1Text* text) {
  return pathFor(path)(in, size, out, tabs, text);
}

}  // namespace tabulo::platform
