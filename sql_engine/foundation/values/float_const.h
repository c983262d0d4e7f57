// SQLFloatConst: FLOAT values, a double kept as decimal text. Also computes
// the trigonometric, exponential and logarithmic functions for every numeric
// type (the protocol's defaults hand them over as FLOAT).
// Contracts:
// - A computed value is written "%f" with trailing zeros cut to one decimal,
//   so every result is rounded to six decimals (1/3 gives 0.333333, pi
//   3.141593); a literal keeps its text (1.5E3). A value handed in from
//   outside (a bound double or float) is written as the literal of the same
//   value: the shortest text that reads back as that value.
// - The value is re-read from the text on every use, always with a point as
//   its decimal mark, whatever locale the process has set.
// - A computation never yields an infinite value: a result beyond the
//   double's range is a Numeric Overflow, a pole (LOG(0), COT(0), 0 to a
//   negative power) the FLOAT NULL as a division by zero is.
#pragma once

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class SQLFloatConst : public SQLConst {
 public:
  SQLFloatConst() = default;

  // The whole text: [+-] digits [. digits [E|e digits]] (null passes).
  static bool isFloatLiteral(const char* text);
  static SQLFloatConst* fromText(const char* text);
  static SQLFloatConst* fromDouble(double x);
  // The constant of a finite value given from outside, written by
  // formatExact; null for an infinity or NaN.
  static SQLFloatConst* fromExact(double x);
  static SQLFloatConst* fromExact(float x);
  // The constant of a computed result: one beyond the double's range
  // gives no value and the fault "Numeric Overflow" (value_fault.h), one
  // that is no number (a root of a negative number) the FLOAT NULL.
  static SQLConst* fromResult(double x);
  static SQLConst* nullValue();     // the FLOAT NULL, no reference added
  static SQLFloatConst* pi();       // 3.141593, no reference added
  // The text fromDouble writes: six decimals without the zeros after the
  // first, except for a value of kPlainLimit and more or one that six
  // decimals round to zero, which formatExact writes. out has room for
  // kTextBytes.
  static constexpr int kTextBytes = 400;
  static constexpr double kPlainLimit = 1e15;
  static int formatDouble(double x, char* out);
  // The shortest text of a finite x that reads back as x (as a float for a
  // float), in the form of a FLOAT literal: plain decimals with at least one
  // after the point when they take at most kPlainChars characters (3.14159,
  // 0.0000000001, 2.0), else the shorter of those and digits with an
  // exponent (1.0E20, 1.5E-300). out has room for kTextBytes; 0 for an
  // infinity or NaN.
  static constexpr int kPlainChars = 20;
  static int formatExact(double x, char* out);
  static int formatExact(float x, char* out);
  // The text of a finite x in at most width characters (a FLOAT field's):
  // formatExact's when it fits, else x rounded to the decimals or the
  // digits before an exponent that fit (12345678901234.5678 as
  // 12345678901234.568, 1.2345678901234567E-300 as 1.2345678901235E-300 in
  // 20). out has room for kTextBytes; 0 for an infinity, NaN or no fit.
  static int formatWithin(double x, int width, char* out);

  static int createShared();
  static void relocateShared();

  SQLFloatConst* asFloatConst() override { return this; }
  // Its text; in a stored text one without an exponent as
  // CAST('<text>' AS FLOAT), which reads back as this FLOAT with this text
  // (a plain number would read as a NUMERIC).
  int toSQL(String& out) override;
  SQLType* type() override;
  double asDouble() override;
  // The value cut toward zero, saturated to the 32-bit range.
  int32_t asInt() override;
  // The value cut toward zero in 64 bits.
  bool asWhole(int64_t& out) override;
  SQLConst* convertTo(SQLType* type) override;
  int compare(SQLExpr* other) override;
  SQLConst* plus(SQLConst* other) override;
  SQLConst* minus(SQLConst* other) override;
  SQLConst* times(SQLConst* other) override;
  SQLConst* divide(SQLConst* divisor) override;
  SQLConst* power(SQLConst* exponent) override;
  SQLConst* atan2(SQLConst* other) override;
  SQLConst* abs() override;
  SQLConst* negate() override;
  SQLConst* sign() override;
  SQLConst* ceiling() override;
  SQLConst* floor() override;
  SQLConst* sin() override;
  SQLConst* cos() override;
  SQLConst* tan() override;
  SQLConst* asin() override;
  SQLConst* acos() override;
  SQLConst* atan() override;
  SQLConst* sqrt() override;
  SQLConst* exp() override;
  SQLConst* log() override;
  SQLConst* log10() override;
  SQLConst* cot() override;
  SQLConst* degrees() override;
  SQLConst* radians() override;
  SQLConst* round(SQLConst* digits) override;
  SQLConst* truncate(SQLConst* digits) override;

 private:
  // Releases this and returns a new FLOAT of x.
  SQLConst* replaceBy(double x);
  // The two-operand frame: a NULL operand gives the FLOAT NULL.
  template <class Op>
  SQLConst* binary(SQLConst* other, Op op);
};

}  // namespace lomasql
