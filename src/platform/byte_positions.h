// Where one byte value occurs in a run of bytes, found in the same pass that
// tells whether the run holds a zero byte or a byte above 0x7F: the loader
// cuts lines of a narrow table file into cells this way (the value is TAB),
// and needs both answers to choose how to read a line. The same classes of
// a long run, two or three values at once, as bits (classifyByteGroups);
// and whether a value occurs an odd number of times in a run
// (valueParity), in one pass that also sees whether a second one occurs.
//
// On x86 the pass runs 32 bytes a step with AVX2 where the processor has it
// (asked once), else 16 with SSE2; elsewhere eight bytes a step in a plain
// word. Every path gives the same answer: byte_positions_test.cc holds each
// one that the processor can run against a plain loop.
#ifndef TABULO_PLATFORM_BYTE_POSITIONS_H_
#define TABULO_PLATFORM_BYTE_POSITIONS_H_

#include <cstddef>
#include <cstdint>

namespace tabulo::platform {

struct BytePositions {
  uint32_t count = 0;       // positions written, in increasing order
  bool anyZero = false;     // some byte of the run is 0
  bool anyAbove7F = false;  // some byte of the run is above 0x7F
};

// The bytes that a pass may read past the end of the run (their values do
// not change the answer).
inline constexpr size_t kBytePositionsReadSlack = 15;

// The slots after the last offset that a pass may write (values of no
// meaning).
inline constexpr size_t kBytePositionsSpareRoom = 4;

// Writes to `positions` the offset of every byte of [bytes, bytes + length)
// equal to `value`, and says whether any byte is 0 or above 0x7F.
// REQUIRES: `positions` has room for `length + kBytePositionsSpareRoom`
// offsets, and the
// kBytePositionsReadSlack bytes after the run may be read.
BytePositions listBytePositions(const unsigned char* bytes, uint32_t length, unsigned char value,
                                uint32_t* positions);

// The classes of one group of 64 bytes, a bit per byte (bit i for the
// group's byte i).
struct ByteGroupBits {
  uint64_t first = 0;    // the byte equals the first value
  uint64_t second = 0;   // the byte equals the second value
  uint64_t third = 0;    // the byte equals the third value (0 when none was asked)
  uint64_t unusual = 0;  // the byte is 0 or above 0x7F
};

// Classifies [bytes, bytes + count) in groups of 64 bytes into
// groups[0 .. (count + 63) / 64); a group's bits past `count` are 0. Reads
// nothing past the run. The loader classifies a whole stretch of a narrow
// table file at once this way, and then walks the bits line by line.
void classifyByteGroups(const unsigned char* bytes, size_t count, unsigned char first,
                        unsigned char second, ByteGroupBits* groups);
// The same with a third value.
void classifyByteGroups(const unsigned char* bytes, size_t count, unsigned char first,
                        unsigned char second, unsigned char third, ByteGroupBits* groups);

// The same for UTF-16 units in the machine's order, a bit per unit in groups
// of 64 units; `unusual` marks a unit that is 0 or above U+00FF (a line
// without one is Latin-1 text).
void classifyUnitGroups(const char16_t* units, size_t count, char16_t first, char16_t second,
                        ByteGroupBits* groups);
void classifyUnitGroups(const char16_t* units, size_t count, char16_t first, char16_t second,
                        char16_t third, ByteGroupBits* groups);

// Of one run of bytes or units: whether `value` occurs in it an odd number
// of times, whether it occurs at all, and whether `stop` does. Reads nothing
// past the run.
struct ValueParity {
  bool odd = false;
  bool any = false;
  bool anyStop = false;
};
ValueParity valueParity(const unsigned char* bytes, size_t count, unsigned char value,
                        unsigned char stop);
ValueParity valueParity(const char16_t* units, size_t count, char16_t value, char16_t stop);

// Each path by name, so that a test can hold every one the processor can run
// against a plain loop; listBytePositions and the classifications use the
// fastest available.
enum class BytePositionsPath { kWord, kSse2, kAvx2 };
bool bytePositionsPathAvailable(BytePositionsPath path);
// REQUIRES: bytePositionsPathAvailable(path), and as listBytePositions.
BytePositions listBytePositionsBy(BytePositionsPath path, const unsigned char* bytes,
                                  uint32_t length, unsigned char value, uint32_t* positions);
// REQUIRES: bytePositionsPathAvailable(path). Each classifies three values
// (the two-value forms are the same code without the third).
void classifyUnitGroupsBy(BytePositionsPath path, const char16_t* units, size_t count,
                          char16_t first, char16_t second, char16_t third, ByteGroupBits* groups);
void classifyByteGroupsBy(BytePositionsPath path, const unsigned char* bytes, size_t count,
                          unsigned char first, unsigned char second, unsigned char third,
                          ByteGroupBits* groups);
ValueParity valueParityBy(BytePositionsPath path, const unsigned char* bytes, size_t count,
                          unsigned char value, unsigned char stop);
ValueParity valueParityBy(BytePositionsPath path, const char16_t* units, size_t count,
                          char16_t value, char16_t stop);

}  // namespace tabulo::platform

#endif  // TABULO_PLATFORM_BYTE_POSITIONS_H_
