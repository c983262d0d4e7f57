// SQLNullConst: SQL NULL, optionally typed. The literal NULL is a fresh
// untyped one; typed NULLs are shared per family (see nullOf). A NULL equals
// a NULL and sorts below every value; functions on a NULL give the NULL of
// their result type, the empty text or the NULL itself.
// Contract: the character, binary and DATE families have no NULL object of
// this class: their empty values stand for NULL.
#pragma once

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class SQLNullConst : public SQLConst {
 public:
  SQLNullConst() = default;

  // A new NULL keeping the type reference the caller passes (null: untyped).
  static SQLNullConst* create(SQLType* type);
  // The shared NUMERIC(15,4)-typed NULL used when no type is known; no
  // reference added.
  static SQLNullConst* defaultNull();
  // The NULL for a type as a new reference: an SQLNullConst, the empty CHAR,
  // the empty BINARY or the null DATE; null for TEXT, INTERVAL, unknown
  // codes and a null type.
  static SQLConst* nullOf(SQLType* type);
  // A shared NULL typed with a shared type, for the value classes' cells.
  static SQLNullConst* makeShared(SQLType* type);

  static int createShared();
  static void relocateShared();

  int toSQL(String& out) override;  // "NULL"; CAST(NULL AS type) in a stored text
  SQLNullConst* asNullConst() override { return this; }
  int compare(SQLExpr* other) override;
  // Whether c (no NULL constant: its compare asks this when it meets one)
  // stands for the same NULL: the empty BINARY or a DATE without a day, of
  // a type this NULL's type compares with (an untyped NULL compares with
  // every type). So the NULL of a DATE equals the NULL of a TIMESTAMP or
  // TIME, and the NULL of a BINARY that of a BIT, on either side.
  bool equalsEmpty(SQLConst* c);
  SQLConst* evaluate() override;
  SQLConst* convertTo(SQLType* type) override;
  int isEmpty() override { return 1; }
  int appendText(String& out) override;

  SQLConst* abs() override;
  SQLConst* ascii() override;
  SQLConst* ceiling() override;
  SQLConst* dayofmonth() override;
  SQLConst* dayofweek() override;
  SQLConst* dayofyear() override;
  SQLConst* floor() override;
  SQLConst* hour() override;
  SQLConst* length() override;
  SQLConst* minute() override;
  SQLConst* month() override;
  SQLConst* quarter() override;
  SQLConst* second() override;
  SQLConst* sign() override;
  SQLConst* week() override;
  SQLConst* year() override;
  SQLConst* bitAnd(SQLConst* other) override;
  SQLConst* diffDay(SQLConst* other) override;
  SQLConst* diffHour(SQLConst* other) override;
  SQLConst* diffMinute(SQLConst* other) override;
  SQLConst* diffMonth(SQLConst* other) override;
  SQLConst* diffQuarter(SQLConst* other) override;
  SQLConst* diffSecond(SQLConst* other) override;
  SQLConst* diffWeek(SQLConst* other) override;
  SQLConst* diffYear(SQLConst* other) override;
  SQLConst* locate(SQLConst* text) override;
  SQLConst* mod(SQLConst* divisor) override;
  SQLConst* instr(SQLConst* text, SQLConst* start, SQLConst* occurrence) override;

  SQLConst* acos() override;
  SQLConst* asin() override;
  SQLConst* atan() override;
  SQLConst* cos() override;
  SQLConst* cot() override;
  SQLConst* degrees() override;
  SQLConst* exp() override;
  SQLConst* log() override;
  SQLConst* log10() override;
  SQLConst* radians() override;
  SQLConst* sin() override;
  SQLConst* sqrt() override;
  SQLConst* tan() override;
  SQLConst* atan2(SQLConst* x) override;

  SQLConst* addDay(SQLConst* count) override;
  SQLConst* addHour(SQLConst* count) override;
  SQLConst* addMinute(SQLConst* count) override;
  SQLConst* addMonth(SQLConst* count) override;
  SQLConst* addQuarter(SQLConst* count) override;
  SQLConst* addSecond(SQLConst* count) override;
  SQLConst* addWeek(SQLConst* count) override;
  SQLConst* addYear(SQLConst* count) override;

  SQLConst* charFromCode() override;
  SQLConst* dayname() override;
  SQLConst* lower() override;
  SQLConst* ltrim() override;
  SQLConst* monthname() override;
  SQLConst* rtrim() override;
  SQLConst* space() override;
  SQLConst* upper() override;
  SQLConst* left(SQLConst* count) override;
  SQLConst* minus(SQLConst* other) override;
  SQLConst* repeat(SQLConst* count) override;
  SQLConst* right(SQLConst* count) override;
  SQLConst* replace(SQLConst* search, SQLConst* replacement) override;
  SQLConst* substring(SQLConst* start, SQLConst* length) override;
  SQLConst* insert(SQLConst* start, SQLConst* length, SQLConst* text) override;

  SQLConst* concat(SQLConst* other) override;
  SQLConst* divide(SQLConst* divisor) override;
  SQLConst* plus(SQLConst* other) override;
  SQLConst* power(SQLConst* exponent) override;
  SQLConst* round(SQLConst* digits) override;
  SQLConst* times(SQLConst* other) override;
  SQLConst* truncate(SQLConst* digits) override;

 private:
  // What the add slots give: consumes this and count.
  SQLConst* moved(SQLConst* count);
};

}  // namespace lomasql
