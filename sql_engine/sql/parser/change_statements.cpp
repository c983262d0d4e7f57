// Productions of the data-change statements: INSERT, DELETE, UPDATE and
// the SET items of UPDATE. The target table is opened and registered in a
// query scope of its own, so that its columns resolve in the column list,
// the values, the SET items and the WHERE condition; a view that cannot be
// modified is refused where it is named.
#include <cstring>

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/text/text_functions.h"
#include "sql_engine/foundation/values/sql_expr.h"
#include "sql_engine/sql/exec/assignment.h"
#include "sql_engine/sql/exec/insert_statement.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

namespace {

constexpr uint32_t kMaxItems = 3000000;

}  // namespace

void SQLParser::refuseUnmodifiable(SQLTable* table, SourcePosition at) {
  if (table == nullptr || table->isModifiable() != 0) return;
  String text("Cannot modify ");
  text.append(table->asView() != nullptr ? "view" : "table");
  reportError(-192, text.data(), table->name(), at);
  clearStatus(kSoftBits);
}

SQLParser& SQLParser::parseTargetColumns(SQLTerms*& out, uint32_t& count) {
  out = new SQLTerms(deleteObjects, 10);
  count = 0;
  expect(tok::kOpenParen);
  for (; count < kMaxItems && !hardError(); ++count) {
    const SourcePosition at = position();
    SQLExpr* column = nullptr;
    columnReference(column, false);
    if (column != nullptr) {
      refuseRepeatedTarget(out, column, at);
      out->append(column);
    }
    if (!accept(tok::kComma).ok()) {
      ++count;
      break;
    }
  }
  clearStatus(kSoftBits);
  return expect(tok::kCloseParen);
}

void SQLParser::refuseRepeatedTarget(SQLTerms* targets, SQLExpr* column, SourcePosition at) {
  // A column given twice would leave only one of its two values.
  SQLColumn* c = column->asColumn();
  for (uint32_t i = 0; c != nullptr && targets != nullptr && i < targets->count(); ++i) {
    SQLColumn* other = targets->at(i) != nullptr ? targets->at(i)->asColumn() : nullptr;
    if (other == nullptr || compareNoCase(other->name(), c->name()) != 0) continue;
    String detail(c->name());
    detail.append(" given twice");
    reportError(-110, "column name", detail.data(), at);
    clearStatus(kSoftBits);
    return;
  }
}

// ---- INSERT ----

SQLParser& SQLParser::parseInsert(SQLStatement*& out) {
  out = nullptr;
  if (!beginStatement(tok::kInsert)) return *this;
  pushScope();
  SQLIdInfo* enclosing = queryScope_;
  queryScope_ = nullptr;
  beginQueryScope();
  accept(tok::kInto);
  clearStatus(kAbsent);
  const SourcePosition tableAt = position();
  SQLTable* table = nullptr;
  parseTableWithAlias(table, false, true, false);
  refuseUnmodifiable(table, tableAt);
  SQLTerms* columns = nullptr;
  uint32_t columnCount = 0;
  parseTargetColumns(columns, columnCount);
  SQLTerms* values = nullptr;
  if (!hardError() && isAt(tok::kValues)) {
    advance();
    values = new SQLTerms(deleteObjects, columnCount);
    expect(tok::kOpenParen);
    // One value per column read, also for a column that was not found.
    for (uint32_t i = 0; i < columnCount && !hardError(); ++i) {
      if (i > 0) expect(tok::kComma);
      const SourcePosition valueAt = position();
      SQLExpr* value = nullptr;
      parseExpression(value, false, true, false);
      if (value == nullptr) break;
      values->append(value);
      SQLTerm* column = columnCount == columns->count() ? columns->at(i) : nullptr;
      if (column != nullptr && column->asExpr() != nullptr && unifyTypes(column->asExpr(), value, valueAt) == 0) {
        clearStatus(kSoftBits);
      }
    }
    expect(tok::kCloseParen);
  } else {
    expect(tok::kValues);
  }
  endQueryScope(enclosing);
  currentTable_ = nullptr;
  popScope();
  // A statement with soft errors is still built: the entry discards it.
  return finishStatement(new SQLInsert(table, columns, values, nullptr), out);
}

}  // namespace lomasql
