// SQLPreparedStatement: the native peer of com.loma.sql.PreparedStatement.
// The text is parsed once at construction with its "?" collected; the peer
// keeps one cell per "?" (the placeholders of that first statement) and the
// value bound to each. The first run uses the statement of the
// construction unless a table or view was dropped since (its name may stand
// for other columns now: the text is read again); every later run copies
// the bound values into a statement read anew from the text, or into the statement of the run before when
// that is what a new reading would give: the run before succeeded, the
// statement proves it may run again (an INSERT of VALUES, a query over one
// stored table), and every table it read still opens with the definition
// it was read with. A run granted its locks after a drop reads the text
// again as well (see SQLStmt). Values stay bound across runs until set
// again or cleared.
//
// Contracts:
//  - A value bound to a cell with a known type must share its type class
//    (numbers, characters, dates and times, bits and binaries); otherwise
//    -157, and the cell keeps its previous value. A NULL (setNullParameter)
//    binds to a cell of any type: as the NULL of the cell's type.
//  - A run needs every cell bound: otherwise one -188 per unbound cell, and
//    nothing runs (no lock, no rollback).
//  - Setters and clearParameters take no mutex; the run takes the statement
//    mutex as every run does.
#pragma once

#include <cstdint>
#include <vector>

#include "sql_engine/jdbc/sql_stmt.h"

namespace lomasql {

class SQLConst;
class SQLPlaceHolder;

class SQLPreparedStatement : public SQLStmt {
 public:
  // Parses text (in the database code page); parse errors stay pending.
  SQLPreparedStatement(SQLConnection* connection, const char* text);
  ~SQLPreparedStatement() override;
  void relocate() override;
  SQLStmt* asPreparedStatement() override { return this; }
  JNIObject* asPreparedStatementPeer() override { return this; }

  uint32_t parameterCount() const { return count_; }
  // Whether the text read as a query when prepared. Every later reading of
  // the text is a statement of the same kind (the kind is the grammar's,
  // not the tables'), so a caller may decide once what the runs give.
  bool isQuery() const { return query_; }
  // The java.sql.Types code of each cell's type, in index order (0 where
  // the text's first reading gave the cell no type): the types a value
  // bound there must share a class with. None once closed.
  std::vector<int32_t> parameterJavaTypes();
  // Binds value (the reference is taken over, null: unbound) to the cell
  // of 0-based index. 1, or 0 with the error added to the pending errors.
  int setParameter(uint32_t index, SQLConst* value);
  // setParameter(index, the INTEGER of value): the INTEGER this setter bound
  // to the cell before is written over in place while the cell is its sole
  // holder, so binding a new key for the next run makes no constant.
  int setIntParameter(uint32_t index, int32_t value);
  // Binds a NULL to the cell of 0-based index: the NULL of the cell's type
  // when it has one, else the NULL of the java.sql.Types code. 1, or 0
  // with the error added to the pending errors.
  int setNullParameter(uint32_t index, int32_t sqlType);
  // The typed null for a java.sql.Types code, with a reference.
  static SQLConst* nullForSqlType(int32_t sqlType);
  void clearParameters();
  // 1 when every cell holds a value; else one -188 per unbound cell.
  int checkBound();
  // Readies the current statement for one run (see the class comment).
  int prepareRun();

  int execute();
  int32_t executeUpdate();
  int executeQuery();
  int close() override;
  bool keepsAfterRun(SQLStatement* statement, int result) override;

 protected:
  // Reads the text again with its placeholders and binds the values.
  bool readAgain(const char* text, SQLStatement** statement) override;

 private:
  // Copies the bound values into the statement's placeholders.
  void bindValues(SQLStatement* statement);
  void releaseCells();
  void releaseText();  // wipes and frees text_

  uint32_t count_;          // cells
  SQLPlaceHolder** cells_;  // owned heap array, one reference per cell
  int32_t fresh_;           // the statement of the construction has not run yet
  bool query_ = false;      // the text reads as a query (set at construction only)
  // Bit i (cells 0..63): cell i holds the constant setIntParameter made
  // rewritable, as it bound it (any other binding of the cell clears it).
  uint64_t rewritable_ = 0;
  char* text_;              // owned heap copy of the SQL text
};

}  // namespace lomasql
