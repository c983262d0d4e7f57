// Key builders and comparisons of the multiple-index file.
#include "sql_engine/foundation/store/index_keys.h"

#include <atomic>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sql_engine/foundation/numbers/c_number_text.h"
#include "sql_engine/foundation/numbers/decimal_key.h"
#include "sql_engine/foundation/store/byte_order.h"
#include "sql_engine/foundation/values/calendar_date.h"

namespace lomasql {
namespace {

// Turns field text into fixed-size index entries and puts their keys in order. Each builder stores
// the record number in the first four bytes and a typed key after it, while the comparisons take
// pointers to that key area, not to the entry. keyTypeOfField chooses the key type and length of a
// field; the builder and the comparison must then be picked with the same type and length, since
// both rely on one byte layout. The two significant lengths are process-wide and are read when
// keyTypeOfField runs.
std::atomic<int32_t> significantChars{8};
std::atomic<int32_t> significantBytes{16};

// An out-of-range value is still stored, clamped: 150 sets 100 and returns 0, so a 0 does not mean
// the setting stayed as it was.
int32_t clampSetting(std::atomic<int32_t>& setting, int32_t value) {
  setting = value < 1 ? 1 : value > 100 ? 100 : value;
  return value >= 1 && value <= 100 ? 1 : 0;
}

// The text as a bounded string: up to its NUL, at most textLength bytes.
std::string boundedText(const char* text, uint32_t textLength) {
  if (text == nullptr) return std::string();
  size_t n = 0;
  while (n < textLength && text[n] != '\0') ++n;
  return std::string(text, n);
}

// False for an item too short for a record number and a key byte: such an
// entry is left alone.
bool begin(uint8_t* entry, uint32_t itemLength, uint32_t recno, uint32_t keyBytes = 1) {
  if (entry == nullptr || itemLength < 4 + keyBytes) return false;
  // The zeroes pad short keys: compareCharKeys compares the full key length, and compareTextPrefix
  // takes a NUL as the end of the key.
  std::memset(entry, 0, itemLength);
  store::putU32(entry, recno);
  return true;
}

// Copied bytewise because the key starts at offset 4, which need not be aligned for a double;
// getDouble must mirror this layout.
void putDouble(uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }
double getDouble(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

void makeCharKey(uint8_t* entry, uint32_t itemLength, uint32_t textLength, uint32_t, uint32_t recno,
                 const char* text) {
  if (!begin(entry, itemLength, recno)) return;
  std::string t = boundedText(text, textLength);
  // Rounding can leave more room than the key length: a 10-byte key has a 16-byte entry, so up to
  // 12 characters are stored, though compareCharKeys looks at 10.
  size_t n = t.size() < itemLength - 4 ? t.size() : itemLength - 4;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(t[i]);
    // Folding case here makes texts that differ only in case equal keys; search keys must be built
    // the same way to match.
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    else if (c == 0x81) c = 0x9A;
    else if (c == 0x84) c = 0x8E;
    else if (c == 0x94) c = 0x99;
    entry[4 + i] = c;
  }
}

void makeBinaryKey(uint8_t* entry, uint32_t itemLength, uint32_t textLength, uint32_t, uint32_t recno,
                   const char* text) {
  if (!begin(entry, itemLength, recno)) return;
  if (text == nullptr || textLength == 0) return;
  uint8_t code = static_cast<uint8_t>(text[0]);
  // The field's first byte encodes the value's length: a blank means 0, codes above 32 stand one
  // too high (33 gives 32), lower codes are the length itself.
  uint32_t length = code == ' ' ? 0 : code > 32 ? code - 1u : code;
  if (length > textLength - 1) length = textLength - 1;  // never past the field
  // Cannot wrap below zero, because begin has refused entries shorter than 5 bytes.
  const uint32_t room = itemLength - 5;
  if (length > room) length = room;
  // The clipped length is stored, since compareBinaryKeys trusts this byte for how far to read.
  entry[4] = static_cast<uint8_t>(length);
  std::memcpy(entry + 5, text + 1, length);
}

void makeDateKey(uint8_t* entry, uint32_t itemLength, uint32_t textLength, uint32_t, uint32_t recno,
                 const char* text) {
  if (!begin(entry, itemLength, recno, 8)) return;
  // Text shorter than eight characters stays padded with blanks.
  char digits[9] = "        ";
  std::string t = boundedText(text, textLength);
  std::memcpy(digits, t.data(), t.size() < 8 ? t.size() : 8);
  Date d;
  d.fromDbf(digits);
  putDouble(entry + 4, static_cast<double>(d.dayNumber()));
}

void makeDoubleKey(uint8_t* entry, uint32_t itemLength, uint32_t textLength, uint32_t, uint32_t recno,
                   const char* text) {
  if (!begin(entry, itemLength, recno, 8)) return;
  std::string t = boundedText(text, textLength);
  size_t i = t.find_first_not_of(' ');
  // Blank, empty or null text gets the lowest finite double, so it sorts before other finite
  // numbers in an ascending tag.
  double v = i == std::string::npos ? -DBL_MAX : c_number_text::parse(t.c_str() + i);
  putDouble(entry + 4, v);
}

void makeIntKeyOf(uint8_t* entry, uint32_t itemLength, uint32_t recno, int32_t value) {
  // The usual item of an INTEGER tag is the two words and no more.
  if (entry != nullptr && itemLength == 8) {
    // Both words of an 8-byte entry get overwritten, so the zero fill of begin is skipped; longer
    // entries need it for their tail.
    store::putU32(entry, recno);
  } else if (!begin(entry, itemLength, recno, 4)) {
    return;
  }
  store::putU32(entry + 4, static_cast<uint32_t>(value));
}

void makeIntKey(uint8_t* entry, uint32_t itemLength, uint32_t textLength, uint32_t, uint32_t recno,
                const char* text) {
  // Read where it lies: every search and every stored key of an INTEGER
  // column comes here, so no copy of the text is made.
  size_t n = 0;
  if (text != nullptr) {
    while (n < textLength && text[n] != '\0') ++n;
  }
  size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  int32_t v;
  if (i == n) {
    // Blank or null text sorts first in an ascending tag and shares its key with the text
    // -2147483648.
    v = INT32_MIN;
  } else {
    // Signed as an INTEGER value reads its text: '+7' is 7, not 0.
    bool negative = text[i] == '-';
    if (negative || text[i] == '+') ++i;
    int64_t acc = 0;
    // Stops at the first character that is not a digit: "12.5" gives 12, and text without leading
    // digits gives 0.
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
      acc = acc * 10 + (text[i] - '0');
      // Capping after each digit keeps acc from overflowing on long digit runs. The cap of
      // 2147483648 still marks overflow: it becomes INT32_MAX when positive and INT32_MIN when
      // negative.
      if (acc > int64_t{INT32_MAX} + 1) acc = int64_t{INT32_MAX} + 1;
    }
    if (negative) v = acc > INT32_MAX ? INT32_MIN : static_cast<int32_t>(-acc);
    else v = acc > INT32_MAX ? INT32_MAX : static_cast<int32_t>(acc);
  }
  makeIntKeyOf(entry, itemLength, recno, v);
}

void makeDecimalKey(uint8_t* entry, uint32_t itemLength, uint32_t textLength, uint32_t, uint32_t recno,
                    const char* text) {
  if (!begin(entry, itemLength, recno, DecimalKey::kBytes)) return;
  std::string t = boundedText(text, textLength);
  DecimalKey key;
  key.parse(t.c_str());
  std::memcpy(entry + 4, key.bytes(), DecimalKey::kBytes);
}

int compareCharKeys(uint32_t keyLength, const uint8_t* a, const uint8_t* b) {
  // A null key sorts before a present one, and two nulls are equal.
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  int c = std::memcmp(a, b, keyLength);
  // Reduced to -1, 0 or 1 because KeyOrder negates the result for descending tags.
  return (c > 0) - (c < 0);
}

// Uses the stored length bytes instead of keyLength. The common part decides first, then the
// shorter value comes first: "AB" sorts before "ABC".
int compareBinaryKeys(uint32_t, const uint8_t* a, const uint8_t* b) {
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  uint32_t la = a[0], lb = b[0];
  int c = std::memcmp(a + 1, b + 1, la < lb ? la : lb);
  if (c != 0) return (c > 0) - (c < 0);
  return (la > lb) - (la < lb);
}

int compareDoubleKeys(uint32_t, const uint8_t* a, const uint8_t* b) {
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  double x = getDouble(a), y = getDouble(b);
  return (x > y) - (x < y);
}

int compareIntKeys(uint32_t, const uint8_t* a, const uint8_t* b) {
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  int32_t x = static_cast<int32_t>(store::getU32(a)), y = static_cast<int32_t>(store::getU32(b));
  // Compared rather than subtracted, as a difference could overflow: the blank key INT32_MIN minus
  // 1 does not fit.
  return (x > y) - (x < y);
}

int compareDecimalKeys(uint32_t, const uint8_t* a, const uint8_t* b) {
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  return compareDecimalKey(a, b);
}

// Compares as if the search key were padded with blanks, so it is not a starts-with test: search
// "AB" equals stored "AB  ", but stored "ABC" comes out greater.
int compareTextPrefix(uint32_t keyLength, const uint8_t* stored, const uint8_t* search) {
  if (stored == nullptr || search == nullptr) return (stored != nullptr) - (search != nullptr);
  uint32_t i = 0;
  for (; i < keyLength && search[i] != 0; ++i) {
    if (stored[i] != search[i]) return stored[i] > search[i] ? 1 : -1;
  }
  // A NUL ends the first key too: two search keys (the bounds of a range)
  // then compare as their texts, whichever way the tag runs.
  for (; i < keyLength && stored[i] != 0; ++i) {
    // A leftover byte is ranked against a blank, so one below 32 makes the stored key the smaller.
    if (stored[i] != ' ') return static_cast<int>(stored[i]) - 32 > 0 ? 1 : -1;
  }
  return 0;
}

EntryBuilder keyBuilderFor(char keyType, uint32_t keyLength) {
  switch (keyType) {
    case 'B': case 'b': return makeBinaryKey;
    case 'D': case 'd': return makeDateKey;
    case 'F': case 'f': return makeDoubleKey;
    case 'I': case 'i': return makeIntKey;
    // Key length 4 means an integer key even under type 'N'; comparatorFor makes the same choice,
    // and the two must stay in step.
    case 'N': case 'n': return keyLength == 4 ? makeIntKey : makeDecimalKey;
    default: return makeCharKey;
  }
}

KeyOrder comparatorFor(char keyType, uint32_t keyLength, bool descending) {
  KeyOrder o;
  o.descending = descending;
  switch (keyType) {
    case 'B': case 'b': o.compare = compareBinaryKeys; break;
    // Dates share the double comparison because makeDateKey stores the day number as a double.
    case 'D': case 'd': case 'F': case 'f': o.compare = compareDoubleKeys; break;
    case 'I': case 'i': o.compare = compareIntKeys; break;
    case 'N': case 'n': o.compare = keyLength == 4 ? compareIntKeys : compareDecimalKeys; break;
    default: o.compare = compareCharKeys; break;
  }
  return o;
}

char indexKeyType(char fieldType, uint32_t keyLength) {
  if (fieldType == 'N' || fieldType == 'n') return keyLength == 4 ? 'I' : 'N';
  return fieldType;
}

char keyTypeOfField(char fieldType, uint32_t fieldLength, uint32_t decimals, uint32_t* keyLength) {
  switch (fieldType) {
    case 'C': case 'c': {
      uint32_t m = static_cast<uint32_t>(maxSignificantChars());
      *keyLength = fieldLength < m ? fieldLength : m;
      return 'C';
    }
    case 'B': case 'b': {
      uint32_t m = static_cast<uint32_t>(maxSignificantBytes());
      // The length byte in front of a binary field does not count towards its key length.
      uint32_t room = fieldLength > 0 ? fieldLength - 1 : 0;
      *keyLength = room < m ? room : m;
      return 'B';
    }
    case 'D': case 'd': *keyLength = 8; return 'D';
    case 'F': case 'f': *keyLength = 8; return 'F';
    case 'N': case 'n':
      // Such a field may hold numbers beyond 32 bits; makeIntKey saturates them, so 99999999999
      // and 2147483647 share one key.
      if (fieldLength <= 11 && decimals == 0) { *keyLength = 4; return 'I'; }
      *keyLength = 12;
      return 'N';
    // Types S and T are keyed as characters with a fixed length, whatever fieldLength says.
    case 'S': case 's': *keyLength = 14; return 'C';
    case 'T': case 't': *keyLength = 6; return 'C';
    // The length is set here too, so callers must test the returned type for 0.
    default: *keyLength = fieldLength; return 0;
  }
}

// Adds the four-byte number and rounds up to a multiple of 4, which IndexTree requires: key length
// 4 gives 8, 10 gives 16.
uint32_t itemSizeFor(uint32_t keyLength) { return (keyLength + 4 + 3) / 4 * 4; }
uint32_t maxKeysFor(uint32_t itemLength, uint32_t blocksPerPage) {
  // The 12 bytes are the 8 before the first entry and the 4-byte pointer after the last. Two
  // blocks with 8-byte entries hold (1024 - 12) / 8 = 126 keys.
  return itemLength == 0 ? 0 : (blocksPerPage * 512 - 12) / itemLength;
}

int32_t maxSignificantChars() { return significantChars.load(); }
int32_t maxSignificantBytes() { return significantBytes.load(); }
int32_t setMaxSignificantChars(int32_t value) { return clampSetting(significantChars, value); }
int32_t setMaxSignificantBytes(int32_t value) { return clampSetting(significantBytes, value); }

}  // namespace lomasql
