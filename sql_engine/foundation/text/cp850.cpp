// Code page 850 to UTF-16 and back: the upper half of the code page (the
// lower half is ASCII), with the engine's two exceptions.
#include "sql_engine/foundation/text/cp850.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lomasql {
namespace {

constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Tables this engine has written hold the inverted exclamation mark as 0xD5
// and the small eth as 0xAD (code page 850 proper has them at 0xAD and
// 0xD0, and 0xD5 is the dotless i): both directions keep the engine's bytes
// so that stored text reads back as it was written. 0xD0, which the engine
// never writes, still reads as the eth; the dotless i has no byte.
constexpr unsigned char kInvertedExclamationByte = 0xD5;
constexpr unsigned char kEthByte = 0xAD;
constexpr char16_t kInvertedExclamation = 0x00A1;
constexpr char16_t kEth = 0x00F0;
constexpr char16_t kDotlessI = 0x0131;

}  // namespace

char16_t cp850ToUnicode(unsigned char c) {
  if (c < 0x80) return static_cast<char16_t>(c);
  if (c == kInvertedExclamationByte) return kInvertedExclamation;
  if (c == kEthByte) return kEth;
  return kUpperHalf[c - 0x80];
}

int unicodeToCp850(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c == kInvertedExclamation) return kInvertedExclamationByte;
  if (c == kEth) return kEthByte;
  if (c == kDotlessI) return -1;
  // The upper half sorted by character, made once; read-only afterwards.
  using Entry = std::pair<char16_t, unsigned char>;
  static const std::array<Entry, 128> kByChar = [] {
    std::array<Entry, 128> sorted{};
    for (int i = 0; i < 128; ++i) sorted[i] = {kUpperHalf[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }();
  if (c > 0xFFFF) return -1;
  auto it = std::lower_bound(kByChar.begin(), kByChar.end(), Entry{static_cast<char16_t>(c), 0});
  return it != kByChar.end() && it->first == c ? it->second : -1;
}

}  // namespace lomasql
