// Text functions, the code-page-850 character tables and integer text.
#include "sql_engine/foundation/text/text_functions.h"

#include <cstdio>
#include <cstring>

#include "sql_engine/foundation/heap/diag_stream.h"
#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/text/string.h"

namespace lomasql {
namespace {

// Compares, hashes, searches, copies and formats byte texts, with two 256-entry tables behind the
// case-insensitive and German functions. initCharTables() must run before those, because an
// unfilled table folds every byte to 0. compareGerman(), hashGerman() and germanCollationBytes()
// all read through GermanStream, so a change there keeps the three in step. The in-place case
// conversions carry their own mappings and do not use the tables.
unsigned char g_upper[256];  // U: a-z and the three umlauts upper-cased
unsigned char g_base[256];   // B: umlauts and sharp s to their base letters

inline unsigned char u8(char c) { return static_cast<unsigned char>(c); }

// Collation bytes of one text byte: first U[B[c]], then 'E' or 'S' when the
// letter expands (umlaut -> E, sharp s -> S).
struct GermanStream {
  const unsigned char* p;
  // Second byte of an expanded letter, handed out by the following call; 0 means none is waiting.
  unsigned char pending = 0;
  bool done = false;
  unsigned char nextByte() {
    if (pending != 0) {
      unsigned char b = pending;
      pending = 0;
      return b;
    }
    unsigned char c = *p;
    // p stays on the NUL, so further calls keep returning 0 when the other text is longer.
    if (c != 0) ++p; else done = true;
    unsigned char k = g_upper[g_base[c]];
    // A letter expands when dropping its mark changes the folded byte. 0x84 gives k = 0x41 but
    // g_upper 0x8E, so 'A' is followed by 'E'; 0xE1 gives 0x53 twice. A plain 's' folds to 0x53
    // either way and leaves nothing pending.
    if (k != g_upper[c]) pending = k == 0x53 ? 0x53 : 0x45;
    return k;
  }
};

}  // namespace

void initCharTables() {
  for (int c = 0; c < 256; ++c) {
    g_base[c] = static_cast<unsigned char>(c);
    g_upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  g_base[0x81] = 0x75;
  g_base[0x84] = 0x61;
  g_base[0x94] = 0x6F;
  g_base[0x9A] = 0x55;
  g_base[0x8E] = 0x41;
  g_base[0x99] = 0x4F;
  g_base[0xE1] = 0x73;
  // 0xE1 gets no upper-case entry, so compareNoCase() keeps sharp s distinct from "ss"; only the
  // German order joins them.
  g_upper[0x81] = 0x9A;
  g_upper[0x84] = 0x8E;
  g_upper[0x94] = 0x99;
}

unsigned char upperChar(unsigned char c) { return g_upper[c]; }
unsigned char baseChar(unsigned char c) { return g_base[c]; }

int compareText(const char* left, const char* right) {
  if (left == nullptr || right == nullptr) return left == right ? 0 : (left == nullptr ? -1 : 1);
  for (size_t i = 0;; ++i) {
    unsigned char a = u8(left[i]), b = u8(right[i]);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

int compareNoCase(const char* left, const char* right) {
  if (left == nullptr || right == nullptr) return left == right ? 0 : (left == nullptr ? -1 : 1);
  for (size_t i = 0;; ++i) {
    // The folded bytes are compared as signed, so 0x80 and above sort before ASCII: 0x8E counts as
    // -114 and comes before 'A' (65). compareNoCaseN() compares them unsigned.
    signed char a = static_cast<signed char>(g_upper[u8(left[i])]);
    signed char b = static_cast<signed char>(g_upper[u8(right[i])]);
    if (a != b) return a < b ? -1 : 1;
    // Only the NUL folds to 0, so equal folded bytes mean that right ends here too.
    if (left[i] == '\0') return 0;
  }
}

int compareNoCaseN(const char* left, const char* right, int32_t n) {
  if (left == nullptr || right == nullptr) return left == right ? 0 : (left == nullptr ? -1 : 1);
  for (int32_t i = 0; i < n; ++i) {
    unsigned char a = g_upper[u8(left[i])], b = g_upper[u8(right[i])];
    if (a != b) return a < b ? -1 : 1;
    if (left[i] == '\0') return 0;
  }
  return 0;
}

int compareGerman(const char* left, const char* right) {
  if (left == nullptr || right == nullptr) return left == right ? 0 : (left == nullptr ? -1 : 1);
  GermanStream a{reinterpret_cast<const unsigned char*>(left)};
  GermanStream b{reinterpret_cast<const unsigned char*>(right)};
  for (;;) {
    unsigned char x = a.nextByte(), y = b.nextByte();
    if (x != y) return x < y ? -1 : 1;
    if (x == 0 && a.done && b.done) return 0;
  }
}

uint32_t hashGerman(const char* text) {
  // Null hashes to 0, the empty text to the starting value 2166136261.
  if (text == nullptr) return 0;
  // FNV-1a over the collation bytes: texts equal under compareGerman give
  // equal hashes.
  GermanStream g{reinterpret_cast<const unsigned char*>(text)};
  uint32_t h = 2166136261u;
  for (;;) {
    unsigned char b = g.nextByte();
    if (b == 0 && g.done) return h;
    h = (h ^ b) * 16777619u;
  }
}

uint32_t germanCollationBytes(const char* text, uint32_t length, unsigned char* out) {
  if (text == nullptr) return 0;
  GermanStream g{reinterpret_cast<const unsigned char*>(text)};
  uint32_t n = 0;
  // The pending test lets out the second byte of a final umlaut after p has reached the end: the
  // single byte 0x84 with length 1 yields 0x41, 0x45 and the count 2.
  while (g.p < reinterpret_cast<const unsigned char*>(text) + length || g.pending != 0) {
    unsigned char b = g.nextByte();
    if (b == 0 && g.done) break;
    out[n++] = b;
  }
  return n;
}

int equalTextN(const char* text, uint32_t length, const char* other, uint32_t otherLength) {
  if (text == other) return 1;
  if (text == nullptr || other == nullptr) return 0;
  // For example, ("abc", 0, "abcdef", 3) becomes text "abcdef" with length 3 against "abc", whose
  // NUL at index 3 makes the result 1.
  if (length == 0) {  // roles swapped: other carries the length
    length = otherLength;
    const char* t = text;
    text = other;
    other = t;
  }
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] == '\0' || text[i] != other[i]) return 0;
  }
  return other[length] == '\0' ? 1 : 0;
}

int startsWith(const char* text, const char* prefix) {
  if (text == prefix) return 1;
  if (text == nullptr || prefix == nullptr) return 0;
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    if (text[i] != prefix[i]) return 0;
  }
  return 1;
}

int32_t findText(const char* text, const char* pattern) {
  // The same pointer is found at 0 even when the text is empty; otherwise an empty pattern gives
  // -1, unlike strstr.
  if (text == pattern) return text == nullptr ? -1 : 0;
  if (text == nullptr || pattern == nullptr || *text == '\0' || *pattern == '\0') return -1;
  const char* hit = std::strstr(text, pattern);
  return hit == nullptr ? -1 : static_cast<int32_t>(hit - text);
}

uint32_t textLength(const char* text) { return text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text)); }

char* dupText(const char* text, uint32_t n) {
  if (text == nullptr) return nullptr;
  // A length of 0 cannot ask for an empty copy: a caller whose computed length may be 0 gets the
  // whole text instead.
  size_t len = n != 0 ? n : std::strlen(text);
  char* copy = static_cast<char*>(Heap::hpNew(len + 1));
  std::memcpy(copy, text, len);
  copy[len] = '\0';
  return copy;
}

char* toLowerInPlace(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p) {
    unsigned char c = u8(*p);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    else if (c == 0x8E) c = 0x84;
    else if (c == 0x99) c = 0x94;
    else if (c == 0x9A) c = 0x81;
    *p = static_cast<char>(c);
  }
  return text;
}

char* toUpperInPlace(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p) {
    unsigned char c = u8(*p);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    else if (c == 0x84) c = 0x8E;
    else if (c == 0x94) c = 0x99;
    else if (c == 0x81) c = 0x9A;
    *p = static_cast<char>(c);
  }
  return text;
}

const char* lastIndexOfChar(const char* text, char c) {
  // strrchr would find the terminator when asked for NUL.
  if (text == nullptr || c == '\0') return nullptr;
  return std::strrchr(text, c);
}

int formatInt(char* buffer, int32_t value, char fill, int width) {
  // Negating as unsigned keeps minInt() exact: its magnitude 2147483648 does not fit int32_t.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  uint32_t power = 1;
  if (width > 0) {
    // Stops at 10^9, the largest power of ten that fits 32 bits.
    for (int i = 1; i < width && i < 10; ++i) power *= 10;
  } else {
    while (power <= magnitude / 10) power *= 10;
  }
  bool negative = value < 0;
  bool fillIsDigit = fill >= '0' && fill <= '9';
  int n = 0;
  // With a digit as fill the sign goes first, otherwise right before the first significant digit.
  // For -42 and width 5, fill '0' gives "-00042" and a space gives three spaces and "-42"; the
  // sign comes on top of the width.
  if (negative && fillIsDigit) buffer[n++] = '-';
  bool started = false;
  for (;; power /= 10) {
    uint32_t digit = magnitude / power;
    magnitude %= power;
    if (!started && digit == 0) {
      buffer[n++] = fill;
    } else {
      if (!started && negative && !fillIsDigit) buffer[n++] = '-';
      started = true;
      buffer[n++] = static_cast<char>('0' + digit);
    }
    if (power == 1) break;
  }
  buffer[n] = '\0';
  return n;
}

int32_t appendDigitChecked(int32_t a, int32_t d) {
  // The first test keeps a * 10 from overflowing in the second. 214748364 with digit 7 gives
  // 2147483647, with digit 8 it gives -1. Both arguments must be non-negative.
  if (a > maxInt() / 10 || a * 10 > maxInt() - d) return -1;
  return a * 10 + d;
}

namespace {
void radixWarning(const char* what, int radix) {
  if (radix != 10) diag().write(what).endLine(DiagStream::kWarning);
}
}  // namespace

char* Integer::itoa(int32_t value, char* buffer, int radix) {
  radixWarning("Integer::itoa: radix != 10 not supported", radix);
  std::snprintf(buffer, 12, "%d", value);
  return buffer;
}

char* Integer::itoa(long value, char* buffer, int radix) {
  radixWarning("Integer::itoa: radix != 10 not supported", radix);
  // Where long has 64 bits this can write 20 characters and the NUL, so the buffer needs 21 bytes.
  std::snprintf(buffer, 21, "%ld", value);
  return buffer;
}

char* Integer::ultoa(unsigned long value, char* buffer, int radix) {
  radixWarning("Integer::ultoa: radix != 10 not supported", radix);
  std::snprintf(buffer, 21, "%lu", value);
  return buffer;
}

void appendStringLiteralBody(String& out, const char* text, uint32_t length, char quote) {
  bool afterHex = false;
  for (uint32_t i = 0; i < length; ++i) {
    // Unsigned, so that the 0xFF test also matches where char is signed.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool hexDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (c == static_cast<unsigned char>(quote) || c == '\\') {
      out.appendChar('\\');
      out.appendChar(static_cast<char>(c));
    } else if (c == 0x09) {
      out.append("\\x09");
    } else if (c == 0x0A) {
      out.append("\\x0a");
    } else if (c == 0xFF) {
      out.append("\\xFF");
    } else {
      // Only the digit directly behind the escape needs this: a tab followed by "12" becomes
      // \x09\12.
      if (afterHex && hexDigit) out.appendChar('\\');
      out.appendChar(static_cast<char>(c));
    }
    afterHex = c == 0x09 || c == 0x0A || c == 0xFF;
  }
}

}  // namespace lomasql
