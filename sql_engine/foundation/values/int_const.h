// SQLIntConst: INTEGER values, a signed 32-bit integer kept as decimal text.
// Contracts:
// - Arithmetic between INTEGERs wraps modulo 2^32; division truncates toward
//   zero; a text beyond the 32-bit range reads as 2147483647 or -2147483648.
// - With a NUMERIC or FLOAT operand the wider type computes and compares
//   (INTEGER 1 is not equal to FLOAT 1.5).
// - fromText keeps the text as written ('+007' stays '+007'); every computed
//   value is written "%d".
#pragma once

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class SQLIntConst : public SQLConst {
 public:
  SQLIntConst() = default;

  // An optional sign and ASCII digits only (null, "" and a lone sign pass).
  static bool isIntLiteral(const char* text);
  // A missing or empty text writes "Bad int constant!!!" to standard error
  // and gives a constant of value 0.
  static SQLIntConst* fromText(const char* text);
  // 0..4 are shared (a reference added); others are new.
  static SQLIntConst* fromInt(int32_t value);
  // fromInt(value) for a caller that holds value's "%d" text already (n
  // bytes at digits, e.g. in a record): the text is copied, not written
  // again. The caller vouches that the text is exactly that form.
  static SQLIntConst* fromIntText(int32_t value, const char* digits, uint32_t n);
  // A whole result: an INTEGER while it fits in 32 bits, beyond that the
  // NUMERIC of its digits, as an INTEGER column reads a value of more than
  // 32 bits. The integer functions (MOD, TIMESTAMPDIFF, CAST to INTEGER)
  // give their results so, never a value cut to 32 bits.
  static SQLConst* fromWhole(int64_t value);
  // A new constant (never a shared one) with room for the text of every
  // 32-bit integer, so that its sole holder may rewrite() it.
  static SQLIntConst* fromIntRewritable(int32_t value);
  // For the sole holder of a constant made by fromIntRewritable, which no
  // one else can see: its value becomes value, written "%d".
  void rewrite(int32_t value);
  static SQLConst* nullValue();  // the INTEGER NULL, no reference added
  // Reads a decimal 32-bit integer as the C library reads a long: leading
  // white space, sign, digits; saturated to the 32-bit range. The form
  // every value the engine makes has ("%d") is read inline when it has at
  // most nine digits, which cannot leave the range.
  static int32_t readInt(const char* text) {
    const bool negative = text[0] == '-';
    const char* digits = text + (negative ? 1 : 0);
    uint32_t v = 0;
    for (int n = 0; n < 9; ++n) {
      const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(digits[n])) - '0';
      if (digit > 9) {
        if (n == 0) break;
        return negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
      }
      v = v * 10 + digit;
    }
    return readAnyInt(text);
  }

  // readInt's general reader.
  static int32_t readAnyInt(const char* text);

  static int createShared();
  static void relocateShared();

  SQLIntConst* asIntConst() override { return this; }
  // Its text; in a stored text the smallest INTEGER as
  // CAST('-2147483648' AS INTEGER): its digits alone are past an INTEGER.
  int toSQL(String& out) override;
  SQLType* type() override;
  int32_t asInt() override { return readInt(text()); }
  double asDouble() override { return asInt(); }
  SQLConst* convertTo(SQLType* type) override;
  int compare(SQLExpr* other) override;
  SQLConst* plus(SQLConst* other) override;
  SQLConst* times(SQLConst* other) override;
  SQLConst* minus(SQLConst* other) override;
  SQLConst* divide(SQLConst* divisor) override;
  SQLConst* power(SQLConst* exponent) override;
  SQLConst* abs() override;
  SQLConst* negate() override;
  SQLConst* sign() override;
  SQLConst* ceiling() override { return this; }
  SQLConst* floor() override { return this; }
  SQLConst* round(SQLConst* digits) override;
  SQLConst* truncate(SQLConst* digits) override;
};

}  // namespace lomasql
