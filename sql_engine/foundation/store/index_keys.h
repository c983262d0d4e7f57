// Keys of the multiple-index file: the entry builders for every key type,
// their comparisons, the text-prefix comparison of character range searches,
// and the process-wide significant lengths of character and binary keys.
// Contracts: an entry is itemLength bytes: a little-endian u32 (record number
// or child block) and the key area; builders never read past textLength
// bytes of the text nor write past itemLength; comparisons take the stored
// key first and return <0, 0, >0.
#pragma once

#include <cstdint>

namespace lomasql {

using EntryBuilder = void (*)(uint8_t* entry, uint32_t itemLength, uint32_t textLength,
                              uint32_t decimals, uint32_t recno, const char* text);
using KeyCompare = int (*)(uint32_t keyLength, const uint8_t* stored, const uint8_t* search);

void makeCharKey(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, const char*);
void makeBinaryKey(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, const char*);
void makeDateKey(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, const char*);
void makeDoubleKey(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, const char*);
void makeIntKey(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, const char*);
void makeDecimalKey(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, const char*);
// The entry makeIntKey makes of the decimal text of value, made from the
// number itself (a point search for an INTEGER writes and reads no text).
void makeIntKeyOf(uint8_t* entry, uint32_t itemLength, uint32_t recno, int32_t value);

int compareCharKeys(uint32_t keyLength, const uint8_t* a, const uint8_t* b);
int compareBinaryKeys(uint32_t keyLength, const uint8_t* a, const uint8_t* b);
int compareDoubleKeys(uint32_t keyLength, const uint8_t* a, const uint8_t* b);
int compareIntKeys(uint32_t keyLength, const uint8_t* a, const uint8_t* b);
int compareDecimalKeys(uint32_t keyLength, const uint8_t* a, const uint8_t* b);
// Bytes up to the search key's NUL; a stored rest of blanks (or NULs, when
// both are search keys) compares equal.
int compareTextPrefix(uint32_t keyLength, const uint8_t* stored, const uint8_t* search);

// The order of one tag: comparison plus its direction.
struct KeyOrder {
  KeyCompare compare = compareCharKeys;
  bool descending = false;
  int operator()(uint32_t keyLength, const uint8_t* stored, const uint8_t* search) const {
    int c = compare(keyLength, stored, search);
    return descending ? -c : c;
  }
};

EntryBuilder keyBuilderFor(char keyType, uint32_t keyLength);
KeyOrder comparatorFor(char keyType, uint32_t keyLength, bool descending);
// 'N'/'n' become 'I' for key length 4, else 'N'; other types unchanged.
char indexKeyType(char fieldType, uint32_t keyLength);
// Key type and length of an indexed field; key type 0 when the type has no key.
char keyTypeOfField(char fieldType, uint32_t fieldLength, uint32_t decimals, uint32_t* keyLength);

uint32_t itemSizeFor(uint32_t keyLength);
uint32_t maxKeysFor(uint32_t itemLength, uint32_t blocksPerPage);

int32_t maxSignificantChars();
int32_t maxSignificantBytes();
// Store max(1, min(value, 100)); 1 when the value lay in 1..100.
int32_t setMaxSignificantChars(int32_t value);
int32_t setMaxSignificantBytes(int32_t value);

}  // namespace lomasql
