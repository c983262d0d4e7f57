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
#include "sql_engine/sql/exec/delete_statement.h"
#include "sql_engine/sql/exec/insert_statement.h"
#include "sql_engine/sql/exec/sql_query.h"
#include "sql_engine/sql/exec/update_statement.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/sql_alias.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/expr/subquery.h"
#include "sql_engine/sql/expr/subquery_conditions.h"
#include "sql_engine/sql/parser/sql_parser.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

namespace {

constexpr uint32_t kMaxItems = 3000000;
// The query grammar's mode of a query at statement level (as INSERT's
// source): an ORDER BY is allowed, computed items need no alias.
constexpr uint32_t kQueryModeStatement = 0x4;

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
      refuseReadOnlyTarget(column, at);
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

void SQLParser::refuseReadOnlyTarget(SQLExpr* column, SourcePosition at) {
  // Such a column has no field of its own: a value buffered for it would
  // fail the commit after its log is written, and that log would fail
  // every recovery, which leaves the directory closed for good.
  SQLExpr* stored = column;
  if (SQLAlias* alias = column->asAlias()) stored = SQLAlias::finalTarget(alias, 1);
  SQLColumn* c = stored != nullptr ? stored->asColumn() : nullptr;
  if (c == nullptr || !c->isReadOnly()) return;
  SQLColumn* named = column->asColumn();
  reportError(-192, "Cannot modify column", named != nullptr && named->name() != nullptr ? named->name() : c->name(), at);
  clearStatus(kSoftBits);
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

SQLIdInfo* SQLParser::openChangeScope() {
  pushScope();
  SQLIdInfo* enclosing = queryScope_;
  queryScope_ = nullptr;
  beginQueryScope();
  return enclosing;
}

void SQLParser::closeChangeScope(SQLIdInfo* enclosing) {
  endQueryScope(enclosing);
  currentTable_ = nullptr;
  popScope();
}

// ---- INSERT ----

SQLParser& SQLParser::parseInsert(SQLStatement*& out) {
  out = nullptr;
  if (!beginStatement(tok::kInsert)) return *this;
  SQLIdInfo* enclosing = openChangeScope();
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
  SQLQuery* query = nullptr;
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
    closeChangeScope(enclosing);
  } else {
    // The query's names are its own: the target table's scope closes first.
    closeChangeScope(enclosing);
    if (!hardError()) {
      columns->addRef();
      parseQuery(query, false, kQueryModeStatement, columns);
    }
  }
  // A statement with soft errors is still built: the entry discards it.
  return finishStatement(new SQLInsert(table, columns, values, query), out);
}

// ---- DELETE ----

SQLParser& SQLParser::parseDelete(SQLStatement*& out) {
  out = nullptr;
  if (!beginStatement(tok::kDelete)) return *this;
  SQLIdInfo* enclosing = openChangeScope();
  accept(tok::kFrom);
  clearStatus(kAbsent);
  const SourcePosition tableAt = position();
  SQLTable* table = nullptr;
  parseTableWithAlias(table, false, true, false);
  refuseUnmodifiable(table, tableAt);
  SQLCondition* where = nullptr;
  if (!hardError() && isAt(tok::kWhere)) {
    advance();
    parseSearchCondition(where, false);
  }
  closeChangeScope(enclosing);
  clearStatus(kAbsent);
  return finishStatement(new SQLDelete(table, nullptr, where), out);
}

// ---- UPDATE ----

SQLParser& SQLParser::parseUpdate(SQLStatement*& out) {
  out = nullptr;
  if (!beginStatement(tok::kUpdate)) return *this;
  SQLIdInfo* enclosing = openChangeScope();
  const SourcePosition tableAt = position();
  SQLTable* table = nullptr;
  parseTableWithAlias(table, false, true, false);
  refuseUnmodifiable(table, tableAt);
  expect(tok::kSet);
  SQLTerms* assignments = nullptr;
  parseAssignments(assignments, false);
  SQLCondition* where = nullptr;
  if (!hardError() && isAt(tok::kWhere)) {
    advance();
    parseSearchCondition(where, false);
  }
  clearStatus(kAbsent);
  closeChangeScope(enclosing);
  return finishStatement(new SQLUpdate(table, assignments, where), out);
}

SQLParser& SQLParser::parseAssignments(SQLTerms*& out, bool optional) {
  out = new SQLTerms(deleteObjects, 10);
  SQLTerms* targets = new SQLTerms(keepObjects, 10);
  for (uint32_t n = 0; n < kMaxItems && !hardError(); ++n) {
    SQLAssign* item = nullptr;
    parseAssignment(item, optional && n == 0, targets);
    if (item == nullptr) break;
    out->append(item);
    if (!accept(tok::kComma).ok()) break;
  }
  SQLTerm::release(targets);
  clearStatus(kAbsent);
  return *this;
}

SQLParser& SQLParser::parseAssignment(SQLAssign*& out, bool optional, SQLTerms* earlierTargets) {
  out = nullptr;
  if (hardError()) return *this;
  SQLTerms* columns = nullptr;
  uint32_t count = 0;
  if (isAt(tok::kOpenParen)) {
    parseTargetColumns(columns, count);
  } else {
    const SourcePosition at = position();
    SQLExpr* column = nullptr;
    columnReference(column, optional);
    if (column == nullptr) return *this;
    columns = new SQLTerms(deleteObjects, 1);
    refuseReadOnlyTarget(column, at);
    if (earlierTargets != nullptr) refuseRepeatedTarget(earlierTargets, column, at);
    columns->append(column);
    count = 1;
  }
  for (uint32_t i = 0; earlierTargets != nullptr && count > 1 && i < columns->count(); ++i) {
    SQLExpr* column = columns->at(i)->asExpr();
    refuseRepeatedTarget(earlierTargets, column, position());
  }
  for (uint32_t i = 0; earlierTargets != nullptr && i < columns->count(); ++i) earlierTargets->append(columns->at(i));
  expect(tok::kEqual);
  const SourcePosition valueAt = position();
  SQLExpr* value = nullptr;
  const bool parenthesised = !hardError() && isAt(tok::kOpenParen);
  if (parenthesised) advance();
  if (parenthesised && isAt(tok::kSelect)) {
    // A subquery: its one row gives the value of each target column.
    SQLSubquery* query = nullptr;
    parseSubquery(query, columns, false);
    expect(tok::kCloseParen);
    if (query != nullptr) value = new SQLExists(query, SQLExists::kMembership, 0);
  } else if (count != 1) {
    expect(parenthesised ? tok::kSelect : tok::kOpenParen);
  } else {
    parseExpression(value, false, true, false);
    if (parenthesised) expect(tok::kCloseParen);
  }
  if (hardError() || count == 0 || columns->count() != count) {
    SQLTerm::release(columns);
    SQLTerm::release(value);
    return *this;
  }
  SQLColumn* single = count == 1 ? columns->at(0)->asColumn() : nullptr;
  if (single != nullptr && value != nullptr && value->asCondition() == nullptr &&
      unifyTypes(single, value, valueAt) == 0) {
    SQLTerm::release(columns);
    SQLTerm::release(value);
    return *this;
  }
  out = new SQLAssign(columns, value);
  return *this;
}

}  // namespace lomasql
