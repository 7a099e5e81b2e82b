// The paths of listBytePositions. Each reads its run in whole steps and then
// one last step that may reach past the run's end, with the bits of the
// bytes beyond the end masked off, so that a short run costs one step.
#include "platform/byte_positions.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "platform/byte_words.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// The one switch for all vector code below. Without it the SSE2 and AVX2 functions and their
// switch cases drop out together, so each chooser is left with its default, portable path.
#define TABULO_BYTE_POSITIONS_X86 1
#endif

namespace tabulo::platform {
namespace {

// The header tells callers how much spare room to leave, while the passes write through
// appendBits. If appendBits ever needs more slots than callers were promised, the build stops here
// instead of a pass writing past a caller's array.
static_assert(kBytePositionsSpareRoom >= kAppendBitsSpare, "the passes list with appendBits");

// Needs no vector instructions. The last step loads a full word even for a single leftover byte,
// so it reads at most 7 bytes past the run, well within kBytePositionsReadSlack.
BytePositions listByWords(const unsigned char* bytes, uint32_t length, unsigned char value,
                          uint32_t* positions) {
  BytePositions result;
  uint64_t zeros = 0;
  uint64_t highs = 0;
  // The value repeated in all eight bytes of a word. An exclusive or with it turns a byte to zero
  // just where that byte equals the value, so one zero test serves both questions.
  const uint64_t values = kOnes * value;
  // `at` is the offset in the run of the word's first byte, and `keep` has ones over the bytes
  // that belong to the run. Each of the three results is masked with it, or bytes past the end
  // would count.
  const auto step = [&](uint64_t word, uint32_t at, uint64_t keep) {
    // Bytes are numbered from the low end, as they lie in memory on a
    // little-endian machine; a big-endian one swaps them first.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    zeros |= zeroBytes(word) & keep;
    highs |= word & kHighBits & keep;
    // The 8 is the number of mask bits that stand for one byte here. The vector paths, whose masks
    // have one bit per byte, pass 1 instead.
    appendBits(zeroBytes(word ^ values) & keep, at, 8, positions, &result.count);
  };
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    step(word, i, ~uint64_t{0});
  }
  // One to seven bytes are left, so the shift is 8 to 56 and never the undefined 64. With length
  // 11, i is 8 and three bytes remain: the mask is (1 << 24) - 1, which keeps the low three bytes.
  if (i < length) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    step(word, i, (uint64_t{1} << (8 * (length - i))) - 1);
  }
  result.anyZero = zeros != 0;
  result.anyAbove7F = highs != 0;
  return result;
}

// One group of up to 64 bytes, a byte at a time: the portable path, and the
// last, partial group of every path.
template <bool kThird>
ByteGroupBits classifyGroupByBytes(const unsigned char* bytes, size_t count, unsigned char first,
                                   unsigned char second, unsigned char third) {
  ByteGroupBits bits;
  for (size_t i = 0; i < count; ++i) {
    // Callers pass at most 64 bytes, which keeps this shift below the width of the word.
    const uint64_t bit = uint64_t{1} << i;
    const unsigned char byte = bytes[i];
    if (byte == first) bits.first |= bit;
    if (byte == second) bits.second |= bit;
    // The two-value form hands in 0 as its third value. Testing kThird first keeps the zero bytes
    // of the run from being marked as hits of a value nobody asked for.
    if (kThird && byte == third) bits.third |= bit;
    if (byte == 0 || byte > 0x7F) bits.unusual |= bit;
  }
  return bits;
}

// Writes one group per started 64 bytes and none for an empty run. A count of 130 gives groups of
// 64, 64 and 2 bytes.
template <bool kThird>
void classifyPortably(const unsigned char* bytes, size_t count, unsigned char first,
                      unsigned char second, unsigned char third, ByteGroupBits* groups) {
  for (size_t at = 0; at < count; at += 64, ++groups) {
    *groups = classifyGroupByBytes<kThird>(bytes + at, count - at < 64 ? count - at : 64, first,
                                           second, third);
  }
}

// The counterpart of classifyGroupByBytes for 16-bit units; the vector unit paths also end with it
// when the last group is partial.
template <bool kThird>
ByteGroupBits classifyUnitGroupByUnits(const char16_t* units, size_t count, char16_t first,
                                       char16_t second, char16_t third) {
  ByteGroupBits bits;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    const char16_t unit = units[i];
    if (unit == first) bits.first |= bit;
    if (unit == second) bits.second |= bit;
    if (kThird && unit == third) bits.third |= bit;
    // The limit is 0xFF here, not 0x7F as for bytes: U+00FF is usual and U+0100 is not.
    if (unit == 0 || unit > 0xFF) bits.unusual |= bit;
  }
  return bits;
}

// `count` and the step of 64 are in units, so a full group spans 128 bytes of memory.
template <bool kThird>
void classifyUnitsPortably(const char16_t* units, size_t count, char16_t first, char16_t second,
                           char16_t third, ByteGroupBits* groups) {
  for (size_t at = 0; at < count; at += 64, ++groups) {
    *groups = classifyUnitGroupByUnits<kThird>(units + at, count - at < 64 ? count - at : 64, first,
                                               second, third);
  }
}

// Both the whole answer on machines without vector code and the tail of the vector paths. An empty
// run gives false for all three, which lets those paths call it even when nothing is left over.
template <typename Unit>
ValueParity parityPortably(const Unit* data, size_t count, Unit value, Unit stop) {
  size_t hits = 0;
  bool anyStop = false;
  for (size_t i = 0; i < count; ++i) {
    hits += data[i] == value ? 1 : 0;
    // Finding the stop does not end the loop: occurrences of the value after it still count
    // towards the parity.
    anyStop = anyStop || data[i] == stop;
  }
  return ValueParity{(hits & 1) != 0, hits != 0, anyStop};
}

#if defined(TABULO_BYTE_POSITIONS_X86)
// The last part of a run, under 32 bytes, 16 a step; shared by both vector
// paths. Returns the zero and high bytes' bits.
__attribute__((target("sse2"))) inline void listTail16(const unsigned char* bytes, uint32_t i,
                                                       uint32_t length, __m128i values,
                                                       uint32_t* positions, uint32_t* count,
                                                       uint32_t* zeros, uint32_t* highs) {
  const __m128i zero = _mm_setzero_si128();
  // `i` is where the caller's own steps ended, and `count` already holds what they wrote, so the
  // new offsets join the same list in increasing order.
  for (; i < length; i += 16) {
    // With one byte left this load reaches 15 bytes past the run, which is exactly what
    // kBytePositionsReadSlack allows for. A wider last step would need a larger slack in the
    // header.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // A partial step has 1 to 15 bytes. For length 20 the second step starts at 16 with four left,
    // so keep is (1 << 4) - 1 = 0xF and the other twelve bytes are ignored.
    const uint32_t keep = length - i >= 16 ? 0xFFFFu : (1u << (length - i)) - 1;
    *zeros |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & keep;
    *highs |= static_cast<uint32_t>(_mm_movemask_epi8(v)) & keep;
    // The mask is cut to the run before it is handed on, so the count never includes an offset at
    // or beyond `length`.
    appendBits(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, values))) & keep, i, 1,
               positions, count);
  }
}

// Gives the whole run to listTail16 from offset 0, as that loop has no upper limit on its length.
__attribute__((target("sse2"))) BytePositions listBySse2(const unsigned char* bytes,
                                                         uint32_t length, unsigned char value,
                                                         uint32_t* positions) {
  BytePositions result;
  const __m128i values = _mm_set1_epi8(static_cast<char>(value));
  uint32_t zeros = 0;
  uint32_t highs = 0;
  listTail16(bytes, 0, length, values, positions, &result.count, &zeros, &highs);
  result.anyZero = zeros != 0;
  result.anyAbove7F = highs != 0;
  return result;
}

// The target names bmi and popcnt besides avx2, so processorHas must ask for the same three before
// this path is chosen. Change the two together.
__attribute__((target("avx2,bmi,popcnt"))) BytePositions listByAvx2(const unsigned char* bytes,
                                                         uint32_t length, unsigned char value,
                                                         uint32_t* positions) {
  BytePositions result;
  const __m256i values = _mm256_set1_epi8(static_cast<char>(value));
  const __m256i zero = _mm256_setzero_si256();
  // Zero bytes and high bits gathered over the whole steps, asked once.
  __m256i zeroLanes = _mm256_setzero_si256();
  __m256i highLanes = _mm256_setzero_si256();
  uint32_t i = 0;
  for (; i + 32 <= length; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    // Merging the lanes loses which byte was zero, but only whether there was one is reported.
    // This leaves a single movemask for the whole loop.
    zeroLanes = _mm256_or_si256(zeroLanes, _mm256_cmpeq_epi8(v, zero));
    // The raw bytes can be merged without a comparison because movemask later looks at the top bit
    // of each lane alone, and that bit is set just for bytes above 0x7F.
    highLanes = _mm256_or_si256(highLanes, v);
    appendBits(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, values))), i, 1,
               positions, &result.count);
  }
  // Zero if no whole step ran, as for a run under 32 bytes. listTail16 then adds its own bits to
  // these two, so they must be taken before the call and tested after it.
  uint32_t zeros = static_cast<uint32_t>(_mm256_movemask_epi8(zeroLanes));
  uint32_t highs = static_cast<uint32_t>(_mm256_movemask_epi8(highLanes));
  // At most 31 bytes remain, one or two steps of 16. Every lane of `values` is the same, so its
  // low half serves as the 128-bit comparand.
  listTail16(bytes, i, length, _mm256_castsi256_si128(values), positions, &result.count, &zeros,
             &highs);
  result.anyZero = zeros != 0;
  result.anyAbove7F = highs != 0;
  return result;
}

// Whole groups go through the vector loop and the rest through classifyGroupByBytes. A partial
// group can't be loaded 16 bytes at a time and masked as in listTail16, since this function's
// contract allows no read past the run.
template <bool kThird>
__attribute__((target("sse2"))) void classifyBySse2(const unsigned char* bytes, size_t count,
                                                    unsigned char first, unsigned char second,
                                                    unsigned char third, ByteGroupBits* groups) {
  const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
  const __m128i seconds = _mm_set1_epi8(static_cast<char>(second));
  const __m128i thirds = _mm_set1_epi8(static_cast<char>(third));
  const __m128i zero = _mm_setzero_si128();
  size_t at = 0;
  for (; at + 64 <= count; at += 64, ++groups) {
    // In order: first, second, unusual, third. The last stays 0 in the two-value form and is still
    // stored, so the caller's array needs no clearing beforehand.
    uint64_t bits[4] = {0, 0, 0, 0};
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16 * k));
      const unsigned shift = 16 * k;
      // The mask is widened to 64 bits before the shift, since the steps at k = 2 and 3 shift by
      // 32 and 48, too far for an int.
      bits[0] |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, firsts)))} << shift;
      bits[1] |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, seconds)))} << shift;
      // Only the top bit of each lane counts. 0xC3 has it already, 0x00 gets it from the
      // comparison's 0xFF, and 0x61 has it from neither, so one movemask covers both kinds of
      // unusual byte.
      bits[2] |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero))))} << shift;
      if (kThird) {
        bits[3] |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, thirds)))} << shift;
      }
    }
    groups->first = bits[0];
    groups->second = bits[1];
    groups->unusual = bits[2];
    groups->third = bits[3];
  }
  // `groups` has advanced once per whole group and points at the slot for the rest. With count
  // 100, one group came from the loop and this handles the last 36 bytes.
  if (at < count) *groups = classifyGroupByBytes<kThird>(bytes + at, count - at, first, second, third);
}

// The cast to uint32_t has to come first. When byte 31 matches, movemask gives a negative int, and
// widening that directly would fill the upper 32 bits with ones that look like hits in the other
// half of the group.
__attribute__((target("avx2"))) inline uint64_t bitsOf(__m256i lanes) {
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(lanes))};
}

template <bool kThird>
__attribute__((target("avx2"))) void classifyByAvx2(const unsigned char* bytes, size_t count,
                                                    unsigned char first, unsigned char second,
                                                    unsigned char third, ByteGroupBits* groups) {
  const __m256i firsts = _mm256_set1_epi8(static_cast<char>(first));
  const __m256i seconds = _mm256_set1_epi8(static_cast<char>(second));
  const __m256i thirds = _mm256_set1_epi8(static_cast<char>(third));
  const __m256i zero = _mm256_setzero_si256();
  size_t at = 0;
  for (; at + 64 <= count; at += 64, ++groups) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32));
    // The shift binds tighter than the or, so only the upper 32 bytes' bits move, to places 32 to
    // 63.
    groups->first = bitsOf(_mm256_cmpeq_epi8(low, firsts)) | bitsOf(_mm256_cmpeq_epi8(high, firsts)) << 32;
    groups->second = bitsOf(_mm256_cmpeq_epi8(low, seconds)) | bitsOf(_mm256_cmpeq_epi8(high, seconds)) << 32;
    // A byte's top bit says above 0x7F; a zero byte sets every bit of its lane.
    groups->unusual = bitsOf(_mm256_or_si256(low, _mm256_cmpeq_epi8(low, zero))) |
                      bitsOf(_mm256_or_si256(high, _mm256_cmpeq_epi8(high, zero))) << 32;
    groups->third = kThird ? bitsOf(_mm256_cmpeq_epi8(low, thirds)) |
                                 bitsOf(_mm256_cmpeq_epi8(high, thirds)) << 32
                           : 0;
  }
  if (at < count) *groups = classifyGroupByBytes<kThird>(bytes + at, count - at, first, second, third);
}

// Sixteen units' tests (0xFFFF or 0 per unit) of a and of b packed to one
// mask bit per unit: 16 bits.
__attribute__((target("sse2"))) inline uint32_t unitBits(__m128i a, __m128i b) {
  // The signed pack turns 0xFFFF (-1) into 0xFF and leaves 0 as 0, which keeps one top bit per
  // unit. Other inputs do not survive it: 0x0100 would saturate to 0x7F and lose its bit.
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
}

// 0xFFFF for a unit that is 0 or whose high byte is not.
__attribute__((target("sse2"))) inline __m128i unusualUnits(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  // The shift leaves the high byte alone in its lane; comparing it with 0 finds the usual units,
  // and andnot against all ones turns that round. 0x2222 becomes 0x0022 and is marked, 0x0061
  // becomes 0 and is not. A test of the top bit would miss units such as 0x0100.
  return _mm_or_si128(_mm_cmpeq_epi16(v, zero),
                      _mm_andnot_si128(_mm_cmpeq_epi16(_mm_srli_epi16(v, 8), zero),
                                       _mm_cmpeq_epi16(zero, zero)));
}

// Sixteen units fill two registers, so each of the four steps loads a pair and packs it to 16
// bits. Like the byte version, it leaves a partial group to the scalar loop and reads nothing past
// the run.
template <bool kThird>
__attribute__((target("sse2"))) void classifyUnitsBySse2(const char16_t* units, size_t count,
                                                         char16_t first, char16_t second,
                                                         char16_t third, ByteGroupBits* groups) {
  const __m128i firsts = _mm_set1_epi16(static_cast<short>(first));
  const __m128i seconds = _mm_set1_epi16(static_cast<short>(second));
  const __m128i thirds = _mm_set1_epi16(static_cast<short>(third));
  size_t at = 0;
  for (; at + 64 <= count; at += 64, ++groups) {
    // Starts from zeros for each group because the steps below only add bits; `third` also stays 0
    // this way when kThird is false.
    ByteGroupBits bits;
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at + 16 * k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at + 16 * k + 8));
      const unsigned shift = 16 * k;
      bits.first |= uint64_t{unitBits(_mm_cmpeq_epi16(a, firsts), _mm_cmpeq_epi16(b, firsts))} << shift;
      bits.second |= uint64_t{unitBits(_mm_cmpeq_epi16(a, seconds), _mm_cmpeq_epi16(b, seconds))} << shift;
      bits.unusual |= uint64_t{unitBits(unusualUnits(a), unusualUnits(b))} << shift;
      if (kThird) {
        bits.third |= uint64_t{unitBits(_mm_cmpeq_epi16(a, thirds), _mm_cmpeq_epi16(b, thirds))} << shift;
      }
    }
    *groups = bits;
  }
  if (at < count) *groups = classifyUnitGroupByUnits<kThird>(units + at, count - at, first, second, third);
}

// Thirty-two units' tests (0xFFFF or 0 per unit), a of the first sixteen
// and b of the next, packed to one mask bit per unit. The pack works within
// each half of the register, so its quarters are put back in order first.
__attribute__((target("avx2"))) inline uint64_t unitBits(__m256i a, __m256i b) {
  // The pack yields quarters in the order a low, b low, a high, b high. 0xD8 selects quarters 0,
  // 2, 1, 3, which swaps the middle two; without it units 8 to 15 and 16 to 23 would trade places
  // in the mask.
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(packed))};
}

// 0xFFFF for a unit that is 0 or whose high byte is not.
__attribute__((target("avx2"))) inline __m256i unusualUnits(__m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_or_si256(_mm256_cmpeq_epi16(v, zero),
                         _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_srli_epi16(v, 8), zero),
                                             _mm256_cmpeq_epi16(zero, zero)));
}

// Each half of a group is 32 units in two registers, and unitBits returns them as 64 bits, so the
// second half can be shifted up by 32 without a further cast.
template <bool kThird>
__attribute__((target("avx2"))) void classifyUnitsByAvx2(const char16_t* units, size_t count,
                                                         char16_t first, char16_t second,
                                                         char16_t third, ByteGroupBits* groups) {
  const __m256i firsts = _mm256_set1_epi16(static_cast<short>(first));
  const __m256i seconds = _mm256_set1_epi16(static_cast<short>(second));
  const __m256i thirds = _mm256_set1_epi16(static_cast<short>(third));
  size_t at = 0;
  for (; at + 64 <= count; at += 64, ++groups) {
    ByteGroupBits bits;
    for (unsigned half = 0; half < 2; ++half) {
      const char16_t* from = units + at + 32 * half;
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 16));
      const unsigned shift = 32 * half;
      bits.first |= unitBits(_mm256_cmpeq_epi16(a, firsts), _mm256_cmpeq_epi16(b, firsts)) << shift;
      bits.second |= unitBits(_mm256_cmpeq_epi16(a, seconds), _mm256_cmpeq_epi16(b, seconds)) << shift;
      bits.unusual |= unitBits(unusualUnits(a), unusualUnits(b)) << shift;
      if (kThird) {
        bits.third |= unitBits(_mm256_cmpeq_epi16(a, thirds), _mm256_cmpeq_epi16(b, thirds)) << shift;
      }
    }
    *groups = bits;
  }
  if (at < count) *groups = classifyUnitGroupByUnits<kThird>(units + at, count - at, first, second, third);
}

// The parity paths keep, per lane, whether the value occurred an odd number
// of times (an exclusive or of the comparisons) and whether it or the stop
// occurred at all; the lanes are asked once, at the end. A unit's
// comparison sets both bits of its two bytes in a mask of bytes: only its
// low ones count.
template <typename Unit>
constexpr uint32_t kCountedBits = sizeof(Unit) == 1 ? 0xFFFFFFFFu : 0x55555555u;

// Repeats the value in each lane of the unit's own width, so one template serves bytes and 16-bit
// units.
template <typename Unit>
__attribute__((target("sse2"))) inline __m128i lanesOf(Unit value) {
  if constexpr (sizeof(Unit) == 1) return _mm_set1_epi8(static_cast<char>(value));
  return _mm_set1_epi16(static_cast<short>(value));
}

// The caller must name Unit, as a register does not tell its lane width. Comparing whole units
// matters: 0x2222 holds two quote bytes yet is not the quote 0x0022.
template <typename Unit>
__attribute__((target("sse2"))) inline __m128i equalLanes(__m128i a, __m128i b) {
  if constexpr (sizeof(Unit) == 1) return _mm_cmpeq_epi8(a, b);
  return _mm_cmpeq_epi16(a, b);
}

// Needs a name of its own because it differs from lanesOf only in what it returns, which can't
// select an overload. The two equalLanes can share a name, since their parameter types differ.
template <typename Unit>
__attribute__((target("avx2"))) inline __m256i wideLanesOf(Unit value) {
  if constexpr (sizeof(Unit) == 1) return _mm256_set1_epi8(static_cast<char>(value));
  return _mm256_set1_epi16(static_cast<short>(value));
}

template <typename Unit>
__attribute__((target("avx2"))) inline __m256i equalLanes(__m256i a, __m256i b) {
  if constexpr (sizeof(Unit) == 1) return _mm256_cmpeq_epi8(a, b);
  return _mm256_cmpeq_epi16(a, b);
}

// Keeps three registers of running state over the whole steps, then joins them with
// parityPortably's answer for the rest, so nothing past the run is read.
template <typename Unit>
__attribute__((target("sse2"))) ValueParity parityBySse2(const Unit* data, size_t count, Unit value,
                                                         Unit stop) {
  // Counted in elements, not bytes: 16 for bytes and 8 for units. `at` and `count` use the same
  // measure.
  constexpr size_t kStep = 16 / sizeof(Unit);
  const __m128i values = lanesOf(value);
  const __m128i stops = lanesOf(stop);
  __m128i odd = _mm_setzero_si128();
  __m128i any = _mm_setzero_si128();
  __m128i anyStop = _mm_setzero_si128();
  size_t at = 0;
  for (; at + kStep <= count; at += kStep) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i hits = equalLanes<Unit>(v, values);
    // A hit flips its lane, so a lane that was hit three times ends as ones and one hit twice ends
    // as zeros.
    odd = _mm_xor_si128(odd, hits);
    // Kept apart from `odd`, where two hits in the same lane cancel out and leave no trace.
    any = _mm_or_si128(any, hits);
    anyStop = _mm_or_si128(anyStop, equalLanes<Unit>(v, stops));
  }
  ValueParity result = parityPortably(data + at, count - at, value, stop);
  // For units each odd lane gives two mask bits. Without kCountedBits the popcount would then be
  // even every time and the parity of the whole steps would be lost.
  const auto oddBits = static_cast<uint32_t>(_mm_movemask_epi8(odd)) & kCountedBits<Unit>;
  // The total is odd when exactly one of the two parts is. With two odd lanes and one hit in the
  // tail, popcount is 2, which changes nothing, and the tail's odd stands: an odd number of hits
  // in all.
  result.odd ^= (std::popcount(oddBits) & 1) != 0;
  result.any = result.any || _mm_movemask_epi8(any) != 0;
  result.anyStop = result.anyStop || _mm_movemask_epi8(anyStop) != 0;
  return result;
}

// The steps of parityBySse2 at twice the width; up to 31 bytes or 15 units are left for the scalar
// tail.
template <typename Unit>
__attribute__((target("avx2"))) ValueParity parityByAvx2(const Unit* data, size_t count, Unit value,
                                                         Unit stop) {
  constexpr size_t kStep = 32 / sizeof(Unit);
  const __m256i values = wideLanesOf(value);
  const __m256i stops = wideLanesOf(stop);
  __m256i odd = _mm256_setzero_si256();
  __m256i any = _mm256_setzero_si256();
  __m256i anyStop = _mm256_setzero_si256();
  size_t at = 0;
  for (; at + kStep <= count; at += kStep) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
    const __m256i hits = equalLanes<Unit>(v, values);
    odd = _mm256_xor_si256(odd, hits);
    any = _mm256_or_si256(any, hits);
    anyStop = _mm256_or_si256(anyStop, equalLanes<Unit>(v, stops));
  }
  ValueParity result = parityPortably(data + at, count - at, value, stop);
  const auto oddBits = static_cast<uint32_t>(_mm256_movemask_epi8(odd)) & kCountedBits<Unit>;
  result.odd ^= (std::popcount(oddBits) & 1) != 0;
  result.any = result.any || _mm256_movemask_epi8(any) != 0;
  result.anyStop = result.anyStop || _mm256_movemask_epi8(anyStop) != 0;
  return result;
}

// Asked for a vector path only: bytePositionsPathAvailable answers kWord itself. A path added to
// the enum would fall through to the SSE2 question below unless it gets its own case.
bool processorHas(BytePositionsPath path) {
  __builtin_cpu_init();  // static objects may be made before the library's own
  if (path == BytePositionsPath::kAvx2) {
    // Every processor with AVX2 has these too; asked all the same.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("popcnt");
  }
  return __builtin_cpu_supports("sse2");
}
#endif

using ListPath = BytePositions (*)(const unsigned char*, uint32_t, unsigned char, uint32_t*);

// Does not ask the processor. A caller that names a path must know it is available, or the
// returned function may run instructions the machine lacks.
ListPath pathFor(BytePositionsPath path) {
  switch (path) {
#if defined(TABULO_BYTE_POSITIONS_X86)
    case BytePositionsPath::kAvx2:
      return listByAvx2;
    case BytePositionsPath::kSse2:
      return listBySse2;
#endif
    default:
      return listByWords;
  }
}

using ClassifyPath = void (*)(const unsigned char*, size_t, unsigned char, unsigned char,
                              unsigned char, ByteGroupBits*);

// The choice of two or three values is made here by template, so no loop has to test it at run
// time.
template <bool kThird>
ClassifyPath classifyPathFor(BytePositionsPath path) {
  switch (path) {
#if defined(TABULO_BYTE_POSITIONS_X86)
    case BytePositionsPath::kAvx2:
      return classifyByAvx2<kThird>;
    case BytePositionsPath::kSse2:
      return classifyBySse2<kThird>;
#endif
    default:
      return classifyPortably<kThird>;
  }
}

using ClassifyUnitsPath = void (*)(const char16_t*, size_t, char16_t, char16_t, char16_t,
                                   ByteGroupBits*);

template <bool kThird>
ClassifyUnitsPath classifyUnitsPathFor(BytePositionsPath path) {
  switch (path) {
#if defined(TABULO_BYTE_POSITIONS_X86)
    case BytePositionsPath::kAvx2:
      return classifyUnitsByAvx2<kThird>;
    case BytePositionsPath::kSse2:
      return classifyUnitsBySse2<kThird>;
#endif
    default:
      return classifyUnitsPortably<kThird>;
  }
}

template <typename Unit>
using ParityPath = ValueParity (*)(const Unit*, size_t, Unit, Unit);

// The function returned is fixed for one unit type; bytes and units each need their own instance
// of every path.
template <typename Unit>
ParityPath<Unit> parityPathFor(BytePositionsPath path) {
  switch (path) {
#if defined(TABULO_BYTE_POSITIONS_X86)
    case BytePositionsPath::kAvx2:
      return parityByAvx2<Unit>;
    case BytePositionsPath::kSse2:
      return parityBySse2<Unit>;
#endif
    default:
      return parityPortably<Unit>;
  }
}

// The path of `pathFor` that the processor runs fastest, chosen once.
BytePositionsPath fastestPath() {
  // The order is the preference: the widest path comes first and the first available one wins.
  for (const BytePositionsPath path : {BytePositionsPath::kAvx2, BytePositionsPath::kSse2}) {
    if (bytePositionsPathAvailable(path)) return path;
  }
  return BytePositionsPath::kWord;
}

// The pointers below are derived from this, and objects in one source file are initialised in the
// order they are defined, so it has to stay above them.
const BytePositionsPath gFastestPath = fastestPath();
const ListPath gFastest = pathFor(gFastestPath);
const ClassifyPath gFastestClassify = classifyPathFor<false>(gFastestPath);
const ClassifyPath gFastestClassify3 = classifyPathFor<true>(gFastestPath);
const ClassifyUnitsPath gFastestClassifyUnits = classifyUnitsPathFor<false>(gFastestPath);
const ClassifyUnitsPath gFastestClassifyUnits3 = classifyUnitsPathFor<true>(gFastestPath);
const ParityPath<unsigned char> gFastestParity = parityPathFor<unsigned char>(gFastestPath);
const ParityPath<char16_t> gFastestUnitParity = parityPathFor<char16_t>(gFastestPath);

}  // namespace

bool bytePositionsPathAvailable(BytePositionsPath path) {
  // Answered before any processor query, so there is a path to fall back on in every build.
  if (path == BytePositionsPath::kWord) return true;
#if defined(TABULO_BYTE_POSITIONS_X86)
  return processorHas(path);
#else
  return false;
#endif
}

BytePositions listBytePositions(const unsigned char* bytes, uint32_t length, unsigned char value,
                                uint32_t* positions) {
  // Goes through the pointer chosen at start-up, so a call costs no processor query. The spare
  // room and read slack that the header requires are not checked here.
  return gFastest(bytes, length, value, positions);
}

BytePositions listBytePositionsBy(BytePositionsPath path, const unsigned char* bytes,
                                  uint32_t length, unsigned char value, uint32_t* positions) {
  return pathFor(path)(bytes, length, value, positions);
}

void classifyByteGroups(const unsigned char* bytes, size_t count, unsigned char first,
                        unsigned char second, ByteGroupBits* groups) {
  // The 0 only fills the parameter. This pointer leads to the kThird = false code, which never
  // marks it, so zero bytes show up in `unusual` alone.
  gFastestClassify(bytes, count, first, second, 0, groups);
}

void classifyByteGroups(const unsigned char* bytes, size_t count, unsigned char first,
                        unsigned char second, unsigned char third, ByteGroupBits* groups) {
  gFastestClassify3(bytes, count, first, second, third, groups);
}

void classifyByteGroupsBy(BytePositionsPath path, const unsigned char* bytes, size_t count,
                          unsigned char first, unsigned char second, unsigned char third,
                          ByteGroupBits* groups) {
  // Takes the three-value form of the named path; the two-value form is reached only through the
  // first classifyByteGroups overload.
  classifyPathFor<true>(path)(bytes, count, first, second, third, groups);
}

void classifyUnitGroups(const char16_t* units, size_t count, char16_t first, char16_t second,
                        ByteGroupBits* groups) {
  // As with bytes, the 0 is a filler that the two-value code does not compare with.
  gFastestClassifyUnits(units, count, first, second, 0, groups);
}

void classifyUnitGroups(const char16_t* units, size_t count, char16_t first, char16_t second,
                        char16_t third, ByteGroupBits* groups) {
  gFastestClassifyUnits3(units, count, first, second, third, groups);
}

void classifyUnitGroupsBy(BytePositionsPath path, const char16_t* units, size_t count,
                          char16_t first, char16_t second, char16_t third, ByteGroupBits* groups) {
  classifyUnitsPathFor<true>(path)(units, count, first, second, third, groups);
}

ValueParity valueParity(const unsigned char* bytes, size_t count, unsigned char value,
                        unsigned char stop) {
  return gFastestParity(bytes, count, value, stop);
}

ValueParity valueParity(const char16_t* units, size_t count, char16_t value, char16_t stop) {
  // The unit pointer compares 16 bits at a time, so `count` is in units and half a unit can't
  // match.
  return gFastestUnitParity(units, count, value, stop);
}

ValueParity valueParityBy(BytePositionsPath path, const unsigned char* bytes, size_t count,
                          unsigned char value, unsigned char stop) {
  return parityPathFor<unsigned char>(path)(bytes, count, value, stop);
}

ValueParity valueParityBy(BytePositionsPath path, const char16_t* units, size_t count,
                          char16_t value, char16_t stop) {
  // Looks the path up on each call, unlike valueParity, which uses the stored pointer.
  return parityPathFor<char16_t>(path)(units, count, value, stop);
}

}  // namespace tabulo::platform
