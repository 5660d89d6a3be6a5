// The encrypted archive's on-disk format, in one place for the reader
// (archive.cpp) and the writer (archive_writer.cpp, used by marl-tool).
//
// After an 8-byte signature come the entries, each a scrambled name length,
// name, data size and data. One running 32-bit key scrambles the headers and
// steps as a linear congruential generator; the key as it stands after an
// entry's data size is that entry's data key, which scrambles its data in
// little-endian 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marl::resource::archive_format {

inline constexpr char kSignature[8] = {'R', 'U', 'Z', 'I', 'D', 'I', '\0', '\x01'};
inline constexpr size_t kSignatureSize = 8;

// The key stream's constants. Any change makes every existing archive
// unreadable, so they are fixed for good. The multiplier is a full-period
// LCG multiplier modulo 2^32 (it is 1 mod 4) and the addend is odd.
inline constexpr uint32_t kSeed = 0x4D61726Cu;        // "Marl" read big-endian
inline constexpr uint32_t kMultiplier = 0x2C9277B5u;
inline constexpr uint32_t kAddend = 0x6C078965u;

// Names are below this length in bytes; so are the names that can be found.
inline constexpr uint32_t kMaxNameLength = 260;

inline constexpr uint32_t Step(uint32_t key) { return key * kMultiplier + kAddend; }

// Scrambles or unscrambles (the operation is its own inverse) size bytes of
// data in place, starting with the entry's data key. A last partial word
// behaves as if padded with zero bytes.
inline void ScrambleData(uint8_t* data, size_t size, uint32_t key) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    data[i] ^= static_cast<uint8_t>(key);
    data[i + 1] ^= static_cast<uint8_t>(key >> 8);
    data[i + 2] ^= static_cast<uint8_t>(key >> 16);
    data[i + 3] ^= static_cast<uint8_t>(key >> 24);
    key = Step(key);
  }
  for (size_t b = 0; i < size; ++i, ++b) data[i] ^= static_cast<uint8_t>(key >> (8 * b));
}

inline uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace marl::resource::archive_format
