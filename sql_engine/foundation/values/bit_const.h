// SQLBitConst: BIT values. Every BIT value is one of two shared constants,
// TRUE ("1") and FALSE ("0").
#pragma once

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class SQLBitConst : public SQLConst {
 public:
  SQLBitConst() = default;

  // TRUE for any value but 0, with a reference added.
  static SQLConst* fromInt(int32_t value);
  // The quoted part of a B'...' literal: a quote, one or more of 0 and 1, a
  // quote; TRUE when any digit is 1. Null for any other text.
  static SQLConst* parseLiteral(const char* quoted);
  static SQLBitConst* trueValue();   // no reference added
  static SQLBitConst* falseValue();  // no reference added
  static SQLConst* nullValue();      // the BIT NULL, no reference added

  static int createShared();
  static void relocateShared();

  SQLBitConst* asBitConst() override { return this; }
  SQLType* type() override;
  int32_t asInt() override { return text()[0] == '1' ? 1 : 0; }
  SQLConst* convertTo(SQLType* type) override;
  int compare(SQLExpr* other) override;
  int toSQL(String& out) override;  // B'1' or B'0'
};

}  // namespace lomasql
