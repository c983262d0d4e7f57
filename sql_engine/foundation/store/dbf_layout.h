// Byte layout of a table data file: the 32-byte header with its split
// free-list head and free-record count, the 32-byte field descriptor slots
// (two for a long name), record prefixes and the stored forms of fields.
// Contract: functions work on caller-owned byte arrays of the stated sizes and
// hold no state; they never read beyond a header (32) or slot (32) array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lomasql::dbf {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kSlotSize = 32;
constexpr uint8_t kTerminator = 0x0D;
constexpr uint8_t kLive = ' ';
constexpr uint8_t kDeleted = '*';
constexpr size_t kCheckTextSize = 16;
// Enciphered with the table encoder, its first 9 bytes prove the passphrase.
extern const uint8_t kCheckText[kCheckTextSize];

bool isAcceptedVersion(uint8_t version);
// Version bytes of other dBASE dialects (dBASE IV/V/7, FoxPro, Visual FoxPro)
// that this engine does not read.
bool isForeignVersion(uint8_t version);
// A dBASE III file (0x03, 0x83 with memo fields) as other dBASE programs
// write it and read it: the engine keeps no list of its own in its header.
inline bool isDBase3(uint8_t version) { return (version & 0x7F) == 0x03; }
// 1 or 5: the bytes before the first field of a record.
uint32_t prefixLength(uint8_t version);
bool hasFreeCount(uint8_t version);

// Header fields (h points at the 32 header bytes).
inline uint8_t version(const uint8_t* h) { return h[0]; }
uint32_t recordCount(const uint8_t* h);
void setRecordCount(uint8_t* h, uint32_t count);
uint16_t headerLength(const uint8_t* h);
void setHeaderLength(uint8_t* h, uint16_t length);
uint16_t recordLength(const uint8_t* h);
void setRecordLength(uint8_t* h, uint16_t length);
// Raw split head: bytes 1-2 high half big-endian, bytes 12-13 low half little-endian.
uint32_t rawFreeHead(const uint8_t* h);
void putRawFreeHead(uint8_t* h, uint32_t head);
// Big-endian over bytes 3, 29, 30, 31.
uint32_t rawFreeCount(const uint8_t* h);
void putRawFreeCount(uint8_t* h, uint32_t count);

// Descriptor slot fields (s points at one 32-byte slot).
inline bool isLongNameHead(const uint8_t* s) { return s[0] == 0; }
inline uint8_t fieldType(const uint8_t* s) { return s[11]; }
inline uint8_t fieldLength(const uint8_t* s) { return s[16]; }
inline uint8_t fieldDecimals(const uint8_t* s) { return s[17]; }
// Where the field starts in the record (little-endian bytes 12..15).
inline uint32_t fieldOffset(const uint8_t* s) {
  return uint32_t{s[12]} | uint32_t{s[13]} << 8 | uint32_t{s[14]} << 16 | uint32_t{s[15]} << 24;
}
inline bool isTagged(const uint8_t* s) { return s[31] == 1; }
inline bool isMemoType(uint8_t type) { return type == 'M' || type == 'O'; }
// Fills a slot (and, for a name over 10 characters, the following one) and
// returns the number of slots used; names are upper-cased, cut to 30.
uint32_t makeDescriptor(uint8_t* slots, const char* name, char type, uint8_t length,
                        uint8_t decimals, bool tagged);

// Stored forms of fields.
// Logical: 1 true ('T','t','Y','y','J','j'), 0 false ('F','f','N','n'), -1 NULL ('?', blank, other).
int logicalValue(uint8_t stored);
// The letter a logical is stored as in a file of that version: 'J' and 'N'
// in the engine's own files (the programs that share them read those), 'T'
// and 'F' in a dBASE III file, whose other readers know no 'J'.
uint8_t logicalLetter(uint8_t version, bool value);
// Short binary: length code of an n-byte value (n <= 254), and the value length of a code.
uint8_t binaryLengthCode(uint32_t n);
uint32_t binaryLength(uint8_t code);
// Memo number of an 'M'/'O' field text: leading blanks skipped, digits up to the first other byte.
uint32_t parseMemoNumber(const uint8_t* text, uint32_t length);
// "%4u%02u%02u", or 8 blanks for year 0 or above 9999.
std::string dateDigits(uint32_t year, uint32_t month, uint32_t day);

}  // namespace lomasql::dbf
