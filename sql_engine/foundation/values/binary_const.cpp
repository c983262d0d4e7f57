// BINARY values (see binary_const.h).
#include "sql_engine/foundation/values/binary_const.h"

#include <cstring>

#include "sql_engine/foundation/text/crc32.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/sql_type.h"

namespace lomasql {

namespace {

// Holds byte strings as a 4-byte length at valuePtr() plus the bytes, all allocated through
// alloc(). Their text form is upper-case hexadecimal, two digits per byte, which fromHex() reads
// back. Both comparisons rest on order(), while hash() and keyBytes() look only at a leading part,
// so a match there does not prove equality. The empty value is shared through g_empty, which
// empty() creates on demand and relocateShared() re-points.
SQLBinaryConst* g_empty = nullptr;  // the empty BINARY

constexpr char kHex[] = "0123456789ABCDEF";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

SQLBinaryConst* SQLBinaryConst::alloc(uint64_t n) {
  // Tested before n is narrowed to the 32-bit length below.
  if (n > kMaxValueBytes) {
    faultResultTooLarge();
    return nullptr;
  }
  SQLBinaryConst* c = make<SQLBinaryConst>(n + 4);
  if (c != nullptr) {
    int32_t length = static_cast<int32_t>(n);
    std::memcpy(c->valuePtr(), &length, 4);
  }
  return c;
}

SQLBinaryConst* SQLBinaryConst::create(const void* bytes, uint64_t n) {
  SQLBinaryConst* c = alloc(n);
  // With n = 0 nothing is copied, so bytes may then be null.
  if (c != nullptr && n > 0) std::memcpy(c->data(), bytes, static_cast<size_t>(n));
  return c;
}

SQLBinaryConst* SQLBinaryConst::fromHex(const char* text, uint64_t n) {
  // A length of 0 means up to the NUL; null text gives an empty value.
  if (text != nullptr && n == 0) n = std::strlen(text);
  if (text == nullptr) n = 0;
  const bool odd = n % 2 != 0;
  SQLBinaryConst* c = alloc((n + 1) / 2);
  if (c == nullptr) return nullptr;
  uint8_t* out = c->data();
  // An odd count reads as if a "0" stood in front.
  for (uint64_t i = 0, pos = 0; i < (n + 1) / 2; ++i) {
    int high = 0;
    // "ABC" has an odd count, so the first byte takes only 'A' as its low half: the result is
    // 0x0A, 0xBC.
    if (!(odd && i == 0)) high = hexValue(text[pos++]);
    int low = hexValue(text[pos++]);
    if (high < 0 || low < 0) {
      SQLTerm::release(c);
      return nullptr;
    }
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return c;
}

SQLBinaryConst* SQLBinaryConst::empty() {
  // After a failed allocation g_empty stays null and the next call tries again.
  if (g_empty == nullptr) g_empty = alloc(0);
  return g_empty;
}

int SQLBinaryConst::createShared() { return empty() != nullptr ? 1 : 0; }

void SQLBinaryConst::relocateShared() { Heap::hpRelocate(&g_empty); }

int32_t SQLBinaryConst::size() const {
  int32_t n;
  std::memcpy(&n, valuePtr(), 4);
  return n;
}

void SQLBinaryConst::appendHex(String& out) const {
  const uint8_t* d = data();
  for (int32_t i = 0; i < size(); ++i) {
    out.appendChar(kHex[d[i] >> 4]);
    out.appendChar(kHex[d[i] & 15]);
  }
}

SQLType* SQLBinaryConst::type() { return SQLType::binary255(); }

SQLConst* SQLBinaryConst::convertTo(SQLType* type) {
  if (type == nullptr) return drop(this);
  // The same object comes back whatever length the type declares; nothing is cut or padded here.
  if (type->code() == SQLType::kBinary) return this;
  if (type->code() != SQLType::kChar) return drop(this);
  // Widened before doubling, so the character count cannot overflow 32 bits.
  SQLCharConst* c = SQLCharConst::alloc(2 * static_cast<uint64_t>(size()));
  if (c != nullptr && size() > 0) {
    char* v = c->valuePtr();
    const uint8_t* d = data();
    for (int32_t i = 0; i < size(); ++i) {
      v[2 * i] = kHex[d[i] >> 4];
      v[2 * i + 1] = kHex[d[i] & 15];
    }
  }
  return dropAndReturn(c, this);
}

int64_t SQLBinaryConst::order(const SQLBinaryConst* other) const {
  int32_t n = size() < other->size() ? size() : other->size();
  for (int32_t i = 0; i < n; ++i) {
    if (data()[i] != other->data()[i]) return data()[i] > other->data()[i] ? 1 : -1;
  }
  // With an equal common part the longer value is greater, and the result is the length
  // difference: 5 bytes against 2 give 3.
  return static_cast<int64_t>(size()) - other->size();
}

int SQLBinaryConst::compare(SQLExpr* other) {
  SQLConst* c = other != nullptr ? other->asConst() : nullptr;
  if (c == nullptr) return -1;
  // equalsEmpty() decides whether a null constant counts as equal; if not, this value is the
  // greater one.
  if (SQLNullConst* n = c->asNullConst()) return n->equalsEmpty(this) ? 0 : 1;
  SQLBinaryConst* b = c->asBinaryConst();
  if (b == nullptr) return -1;
  int64_t d = order(b);
  return d < INT32_MIN ? INT32_MIN : (d > INT32_MAX ? INT32_MAX : static_cast<int>(d));
}

// Unlike compare(), reduces the result to its sign. -1 also stands for null or a constant that is
// not BINARY, so it does not prove that this value is smaller.
int SQLBinaryConst::compareValue(SQLConst* other) {
  SQLBinaryConst* b = other != nullptr ? other->asBinaryConst() : nullptr;
  if (b == nullptr) return -1;
  int64_t d = order(b);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

uint32_t SQLBinaryConst::hash() {
  // Values that agree in their first 30 bytes share a hash, so a hit still needs a comparison.
  int32_t n = size() < 30 ? size() : 30;
  return crc32(data(), static_cast<size_t>(n));
}

int SQLBinaryConst::keyBytes(char* buffer, uint32_t& room) {
  if (room == 0) return 0;
  // room comes in as the space available and goes out as the bytes used: one length byte plus at
  // most 254 value bytes. A longer value is cut, so equal keys may belong to different values.
  uint32_t b = static_cast<uint32_t>(size()) + 1;
  if (b > room) b = room;
  if (b > 255) b = 255;
  room = b;
  uint32_t k = b - 1;
  // 0x20 is reserved for the empty value, so lengths from 32 on shift up by one: 31 stays 31, 32
  // becomes 33, and 254 becomes 255, which still fits the byte.
  buffer[0] = static_cast<char>(k == 0 ? 0x20 : (k < 32 ? k : k + 1));
  std::memcpy(buffer + 1, data(), k);
  return 1;
}

// With its length: a BINARY type is read only with one, and the text must
// read back as this value (in a view's file, for one). The empty value
// reads back from the empty text at any length.
int SQLBinaryConst::toSQL(String& out) {
  // The bytes 0x0A, 0xBC give CAST( '0ABC' AS BINARY(2)), the empty value CAST( '' AS BINARY(1)).
  out.append("CAST( '");
  appendHex(out);
  out.append("' AS BINARY(").appendInt(size() > 0 ? size() : 1).append("))");
  return 1;
}

int SQLBinaryConst::appendText(String& out) {
  appendHex(out);
  return 1;
}

}  // namespace lomasql
