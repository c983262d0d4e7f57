// SQLCharConst: CHAR and VARCHAR values (code page 850 byte texts) and the
// string functions. The receiver of a string function is its first argument.
// Contracts:
// - compare follows the case-insensitive German collation; searches
//   (LOCATE, INSTR, REPLACE) match bytes exactly; positions are 1-based.
// - The empty text stands for NULL: one shared empty CHAR serves every empty
//   result; an empty text converts to the NULL of a non-character type.
// - Result sizes are computed in 64 bits; a result beyond kMaxValueBytes, or
//   a text grown beyond kMaxGrownTextBytes (REPEAT, REPLACE, SPACE), is
//   refused with the fault "Result too large" (value_fault.h).
#pragma once

#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

class SQLCharConst : public SQLConst {
 public:
  SQLCharConst() = default;

  // Room for n bytes and the NUL, which the caller fills; n = 0 gives the
  // shared empty CHAR with a reference added.
  static SQLCharConst* alloc(uint64_t n);
  // The first n bytes of text (n = 0: the shared empty CHAR).
  static SQLCharConst* create(const char* text, uint64_t n);
  static SQLCharConst* empty();  // no reference added

  static int createShared();
  static void relocateShared();

  uint32_t textLength() const;

  SQLCharConst* asCharConst() override { return this; }
  SQLType* type() override;
  int isEmpty() override { return text()[0] == '\0'; }
  int32_t asInt() override;
  SQLConst* convertTo(SQLType* type) override;
  int compare(SQLExpr* other) override;
  int toSQL(String& out) override;  // a quoted literal with escapes
  SQLConst* length() override;
  SQLConst* ascii() override;
  SQLConst* lower() override;
  SQLConst* upper() override;
  SQLConst* ltrim() override;
  SQLConst* rtrim() override;
  SQLConst* concat(SQLConst* other) override;
  SQLConst* left(SQLConst* count) override;
  SQLConst* right(SQLConst* count) override;
  SQLConst* repeat(SQLConst* count) override;
  SQLConst* substring(SQLConst* start, SQLConst* count) override;
  SQLConst* locate(SQLConst* text) override;
  SQLConst* instr(SQLConst* search, SQLConst* start, SQLConst* occurrence) override;
  SQLConst* insert(SQLConst* position, SQLConst* count, SQLConst* replacement) override;
  SQLConst* replace(SQLConst* search, SQLConst* replacement) override;

 private:
  // Releases this and returns the bytes [from, from + n) of its text.
  SQLConst* cut(uint32_t from, uint32_t n);
};

}  // namespace lomasql
