// SQLNumConst: NUMERIC values, kept as decimal text and computed exactly in
// FixedPoint with the process-wide default number of decimals.
// A computed value and a literal also keep their FixedPoint behind the text
// (a class of their own, no field added), so that a value used in further
// arithmetic, a sum or a comparison is not read from its text again; a value
// read from a record's field is read where it is used, mostly once. The text
// stays the value: the kept FixedPoint is what reading the text at the
// decimals it was kept for gives, and other decimals read the text.
// Contracts:
// - A result or operand beyond 64 bits of magnitude is an error: the slot
//   gives no value and leaves the fault "Numeric Overflow" (value_fault.h).
// - With a FLOAT operand the FLOAT class computes and compares (the wider
//   type): NUMERIC 1.5 + FLOAT 0.4 is FLOAT 1.9.
// - A zero divisor gives the NUMERIC NULL.
#pragma once

#include <cstddef>

#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class SQLNumConst : public SQLConst {
 public:
  SQLNumConst() = default;

  // Copies length bytes; length 0 writes "Bad numeric constant!!!" to
  // standard error and gives an empty text (value 0).
  static SQLNumConst* fromText(const char* text, uint32_t length);
  static SQLNumConst* fromString(const char* text, int32_t ignored);
  // A constant of the text (as fromText) that also keeps the text's value at
  // the default decimals: for a literal or a parameter, read for every row.
  static SQLNumConst* literal(const char* text, uint32_t length);
  // Null with the fault "Numeric Overflow" when value carries that fault.
  static SQLNumConst* fromFixedPoint(const FixedPoint& value, int32_t ignored);
  static SQLNumConst* fromInt(int32_t v, int32_t ignored);
  static SQLNumConst* fromDouble(double x, int32_t ignored);
  // [+-] digits [. digits], nothing else; null gives 0; "", a lone sign and
  // a lone point pass.
  static bool isNumLiteral(const char* text);
  // The same test of the n bytes at text (no terminator needed).
  static bool isNumLiteral(const char* text, size_t n);
  // 1 when the text reads as a NUMERIC within 64 bits of magnitude at the
  // default decimals; the parser refuses a literal that does not.
  static bool fitsNumeric(const char* text);
  static SQLConst* nullValue();  // the NUMERIC NULL, no reference added

  static int createShared();
  static void relocateShared();

  FixedPoint toFixedPoint() const;
  // The value rounded half away from zero to a whole number and saturated to
  // the 64-bit range, read from the text: exact however many digits it has
  // (NUMERIC arithmetic reads a value beyond its 64-bit magnitude as 0).
  // saturated, when given, tells whether the limit stands for a value beyond it.
  int64_t asLong(bool* saturated = nullptr) const;
  // What compare() answers for a NUMERIC of this text (terminated) against
  // other, without a constant being made for it. Values are compared at
  // the digits they have: a value with more decimals than NUMERIC
  // arithmetic keeps (2.2199 against 2.2201) is not rounded first, as an
  // index, whose keys keep the stored digits, does not round either.
  static int compareText(const char* text, SQLExpr* other);
  // Whether a decimal text has a non-zero fraction digit beyond the first
  // decimals: FixedPoint at those decimals would round it away.
  static bool hasDigitsBeyond(const char* text, int decimals);

  SQLNumConst* asNumConst() override { return this; }
  // Its text; in a stored text a negative one as CAST('<text>' AS
  // NUMERIC(p,s)): a minus before a number is arithmetic, which would give
  // the value the decimals of NUMERIC arithmetic (-0.2 reads -0.200).
  int toSQL(String& out) override;
  SQLType* type() override;
  int compare(SQLExpr* other) override;
  SQLConst* convertTo(SQLType* type) override;
  double asDouble() override;
  int32_t asInt() override;
  // The value rounded as asInt rounds it, in 64 bits; a value beyond NUMERIC
  // arithmetic read from its text.
  bool asWhole(int64_t& out) override;
  SQLConst* abs() override;
  SQLConst* negate() override;
  SQLConst* ceiling() override;
  SQLConst* floor() override;
  SQLConst* sign() override;
  SQLConst* plus(SQLConst* other) override;
  SQLConst* minus(SQLConst* other) override;
  SQLConst* times(SQLConst* other) override;
  SQLConst* divide(SQLConst* divisor) override;
  SQLConst* power(SQLConst* exponent) override;
  SQLConst* round(SQLConst* digits) override;
  SQLConst* truncate(SQLConst* digits) override;
  // a - this (INTEGER minus NUMERIC), consuming this: the value -(this - a)
  // gives, without the constant in between.
  SQLConst* subtractedFrom(int32_t a);

 private:
  enum class Op { kPlus, kMinus, kTimes, kDivide };
  SQLConst* arithmetic(SQLConst* other, Op op);
  // Releases this and returns the constant of value (null and the overflow
  // fault when value overflowed).
  SQLConst* replaceBy(const FixedPoint& value);
  // Parses this; false (and the overflow fault) when the text exceeds 64 bits.
  bool parsed(FixedPoint& out) const;
  // The value kept behind the text for the given decimals: false when none
  // is kept (a value read from a field) or it was kept for other decimals.
  virtual bool keptValue(int decimals, FixedPoint& out) const;
};

}  // namespace lomasql
