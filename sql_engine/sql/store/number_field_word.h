// The last eight bytes of a number field read as one little-endian machine
// word: a number the engine wrote right-aligned behind blanks, of up to
// eight characters, is checked and converted with no branch on how many
// digits it has (byte-wise loops mispredict about once a field when the
// lengths vary from record to record).
//
// Contracts: the readers accept only the form [blanks][-]digits with the
// digits running to the word's last byte and at least one digit; any other
// bytes (a "+", a NUL, trailing blanks, an odd byte) give false, and the
// caller then reads the field byte by byte as before. Little-endian words
// only: a big-endian build never asks (kWordReadable).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace lomasql::number_word {

inline constexpr bool kWordReadable = std::endian::native == std::endian::little;

struct WordNumber {
  uint32_t magnitude;  // at most 99,999,999
  bool negative;
  uint32_t firstDigit;  // the byte of the first digit in the word
};

// The eight bytes at f.
inline uint64_t loadWord(const uint8_t* f) {
  uint64_t word;
  std::memcpy(&word, f, 8);
  return word;
}

// The bytes of a word that hold the first front bytes at an address.
inline constexpr uint64_t frontMask(uint32_t front) {
  return front >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * front)) - 1;
}

// Whether the bytes at f that mask (a frontMask) holds are blanks; eight
// bytes at f are readable.
inline bool blanksUnder(const uint8_t* f, uint64_t mask) {
  constexpr uint64_t kEightBlanks = 0x2020202020202020u;
  return ((loadWord(f) ^ kEightBlanks) & mask) == 0;
}

// Whether the first front bytes at f are blanks (front at most 8; eight
// bytes at f are readable).
inline bool blanksInFront(const uint8_t* f, uint32_t front) { return blanksUnder(f, frontMask(front)); }

// The number word holds in the form [blanks][-]digits; false for any other
// bytes.
inline bool readWord(uint64_t word, WordNumber* out) {
  constexpr uint64_t kEightBlanks = 0x2020202020202020u;
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0u;
  constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Fu;
  constexpr uint64_t kZeros = 0x3030303030303030u;
  constexpr uint64_t kSixes = 0x0606060606060606u;
  const uint64_t other = word ^ kEightBlanks;
  if (other == 0) return false;
  const uint32_t blanks = static_cast<uint32_t>(std::countr_zero(other)) / 8;
  const bool negative = ((word >> (8 * blanks)) & 0xFF) == '-';
  const uint32_t first = blanks + (negative ? 1 : 0);
  if (first >= 8) return false;
  const uint64_t digitMask = ~uint64_t{0} << (8 * first);
  const uint64_t digits = word & digitMask;
  // Each byte from the first digit on is 0x30..0x39: its high nibble 3 and
  // its low nibble at most 9 (plus 6 stays below 16).
  if ((digits & kHighNibbles) != (kZeros & digitMask)) return false;
  if ((((digits & kLowNibbles) + kSixes) & kHighNibbles) != 0) return false;
  // The digits' values, zeros in front, the first byte the highest place,
  // joined by pairs, fours, then all eight.
  uint64_t v = digits & kLowNibbles;
  v = (v * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  v = ((v & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
  *out = WordNumber{static_cast<uint32_t>(v), negative, first};
  return true;
}

// readWord for a field of length bytes at f (8 to 16) whose bytes in front
// of the last eight are blanks.
inline bool readField(const uint8_t* f, uint32_t length, WordNumber* out) {
  return length >= 8 && length <= 16 && blanksInFront(f, length - 8) && readWord(loadWord(f + length - 8), out);
}

}  // namespace lomasql::number_word
