// SQLBinaryConst: BINARY, VARBINARY and IMAGE values: a byte string of any
// length (zero bytes allowed). The value part is a 32-bit length and the
// bytes, no NUL; every slot that would read text is overridden.
#pragma once

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class SQLBinaryConst : public SQLConst {
 public:
  SQLBinaryConst() = default;

  // A new constant of n bytes which the caller fills before sharing it;
  // null (and the fault "Result too large") beyond the value limit.
  static SQLBinaryConst* alloc(uint64_t n);
  static SQLBinaryConst* create(const void* bytes, uint64_t n);
  // Hex digits (either case) to bytes; an odd count gains a leading 0; n = 0
  // takes the text up to its NUL. Null for a character that is no hex digit.
  static SQLBinaryConst* fromHex(const char* text, uint64_t n);
  static SQLBinaryConst* empty();  // no reference added

  static int createShared();
  static void relocateShared();

  int32_t size() const;
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(valuePtr() + 4); }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(valuePtr() + 4); }
  // Appends two upper-case hex digits a byte.
  void appendHex(String& out) const;

  SQLBinaryConst* asBinaryConst() override { return this; }
  SQLType* type() override;
  int isEmpty() override { return size() == 0; }
  SQLConst* convertTo(SQLType* type) override;
  int compare(SQLExpr* other) override;
  int compareValue(SQLConst* other) override;
  uint32_t hash() override;
  // The form of binary data fields: a length byte (a blank for the empty
  // value, k + 1 for k >= 32 so that 0x20 never is a length), then the bytes;
  // at most 255 bytes in all.
  int keyBytes(char* buffer, uint32_t& room) override;
  int toSQL(String& out) override;      // CAST( '<hex>' AS BINARY(<bytes>))
  int appendText(String& out) override;  // the hex text
  int32_t displaySize() override { return 2 * size(); }

 private:
  // Unsigned byte order up to the shorter length, then the length difference.
  int64_t order(const SQLBinaryConst* other) const;
};

}  // namespace lomasql
