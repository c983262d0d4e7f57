// Header, descriptor and field codecs of the data file.
#include "sql_engine/foundation/store/dbf_layout.h"

#include <cstring>

#include "sql_engine/foundation/store/byte_order.h"

namespace lomasql::dbf {

// Translates between the raw bytes of a data file's header, descriptor slots and fields and the
// values the engine works with. The functions keep no state and work on arrays the caller owns.
// The version byte decides several forms: which files are accepted, how many bytes precede a
// record's first field, whether the header carries a free count and which letters a logical is
// stored as.
const uint8_t kCheckText[kCheckTextSize] = {'t', 'a', 'b', 'l', 'e', ' ', 'k', 'e',
                                            'y', ' ', 'c', 'h', 'e', 'c', 'k', '.'};

bool isAcceptedVersion(uint8_t v) {
  switch (v) {
    case 0x03: case 0x08: case 0x09: case 0x0A: case 0x83: case 0x88: case 0x89: case 0x8A:
      return true;
    default:
      return false;
  }
}

bool isForeignVersion(uint8_t v) {
  switch (v) {
    case 0x02: case 0x04: case 0x05: case 0x07: case 0x30: case 0x31: case 0x32: case 0x43:
    case 0x63: case 0x7B: case 0x8B: case 0x8C: case 0x8E: case 0xB3: case 0xCB: case 0xE5:
    case 0xF5: case 0xFB:
      return true;
    default:
      return false;
  }
}

// The top bit is masked off, so 0x8A is treated like 0x0A and both give 5, while 0x03 and 0x83
// give 1.
uint32_t prefixLength(uint8_t v) {
  uint8_t low = v & 0x7F;
  return low == 0x09 || low == 0x0A ? 5 : 1;
}

bool hasFreeCount(uint8_t v) { return (v & 0x7F) == 0x0A; }

uint32_t recordCount(const uint8_t* h) { return store::getU32(h + 4); }
void setRecordCount(uint8_t* h, uint32_t count) { store::putU32(h + 4, count); }
uint16_t headerLength(const uint8_t* h) { return store::getU16(h + 8); }
void setHeaderLength(uint8_t* h, uint16_t length) { store::putU16(h + 8, length); }
uint16_t recordLength(const uint8_t* h) { return store::getU16(h + 10); }
void setRecordLength(uint8_t* h, uint16_t length) { store::putU16(h + 10, length); }

// A head of 0x00012345 is stored as h[1]=0x00, h[2]=0x01, h[12]=0x45 and h[13]=0x23;
// putRawFreeHead must split it the same way.
uint32_t rawFreeHead(const uint8_t* h) {
  return (uint32_t{h[1]} << 24) | (uint32_t{h[2]} << 16) | store::getU16(h + 12);
}

void putRawFreeHead(uint8_t* h, uint32_t head) {
  h[1] = static_cast<uint8_t>(head >> 24);
  h[2] = static_cast<uint8_t>(head >> 16);
  store::putU16(h + 12, static_cast<uint16_t>(head));
}

uint32_t rawFreeCount(const uint8_t* h) {
  return (uint32_t{h[3]} << 24) | (uint32_t{h[29]} << 16) | (uint32_t{h[30]} << 8) | h[31];
}

void putRawFreeCount(uint8_t* h, uint32_t count) {
  h[3] = static_cast<uint8_t>(count >> 24);
  h[29] = static_cast<uint8_t>(count >> 16);
  h[30] = static_cast<uint8_t>(count >> 8);
  h[31] = static_cast<uint8_t>(count);
}

uint32_t makeDescriptor(uint8_t* slots, const char* name, char type, uint8_t length,
                        uint8_t decimals, bool tagged) {
  std::memset(slots, 0, kSlotSize);
  size_t n = std::strlen(name);
  if (n > 30) n = 30;
  char upper[31] = {};
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  uint32_t used = 1;
  // A long name goes whole into the second slot, so the caller must provide 64 bytes. The first
  // slot keeps its zeroed first byte, which is the mark isLongNameHead tests, and still carries
  // type, length and decimals.
  if (n > 10) {
    std::memset(slots + kSlotSize, 0, kSlotSize);
    std::memcpy(slots + kSlotSize, upper, n);
    used = 2;
  } else {
    std::memcpy(slots, upper, n);
  }
  slots[11] = static_cast<uint8_t>(type);
  slots[16] = length;
  slots[17] = decimals;
  slots[31] = tagged ? 1 : 0;
  return used;
}

int logicalValue(uint8_t c) {
  switch (c) {
    case 'T': case 't': case 'Y': case 'y': case 'J': case 'j': return 1;
    case 'F': case 'f': case 'N': case 'n': return 0;
    default: return -1;
  }
}

uint8_t logicalLetter(uint8_t version, bool value) {
  if (isDBase3(version)) return value ? 'T' : 'F';
  return value ? 'J' : 'N';
}

uint8_t binaryLengthCode(uint32_t n) {
  if (n == 0) return ' ';
  // Code 32 is the blank that stands for an empty value, so lengths from 32 up move by one: 31
  // gives 31, 32 gives 33 and 254 gives 255.
  return static_cast<uint8_t>(n < 32 ? n : n + 1);
}

uint32_t binaryLength(uint8_t code) {
  if (code == ' ') return 0;
  // Undoes the shift of binaryLengthCode: code 33 gives 32 again.
  return code < 33 ? code : code - 1u;
}

uint32_t parseMemoNumber(const uint8_t* text, uint32_t length) {
  uint32_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  uint64_t value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Testing after each digit keeps the 64-bit value from overflowing, however long the text is.
    if (value > UINT32_MAX) return 0;  // no valid memo number has more digits
  }
  return static_cast<uint32_t>(value);
}

std::string dateDigits(uint32_t year, uint32_t month, uint32_t day) {
  if (year == 0 || year > 9999 || month > 99 || day > 99) return std::string(8, ' ');
  // The year right-aligned in four places (blanks before a shorter one),
  // month and day in two digits each.
  char buf[8];
  // Fills from the right, so year 987 becomes a blank followed by 987.
  for (int i = 3; i >= 0; --i, year /= 10) buf[i] = year != 0 || i == 3 ? static_cast<char>('0' + year % 10) : ' ';
  buf[4] = static_cast<char>('0' + month / 10);
  buf[5] = static_cast<char>('0' + month % 10);
  buf[6] = static_cast<char>('0' + day / 10);
  buf[7] = static_cast<char>('0' + day % 10);
  return std::string(buf, 8);
}

}  // namespace lomasql::dbf
