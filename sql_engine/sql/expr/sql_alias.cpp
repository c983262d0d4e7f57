// Aliases of expressions (sql_alias.h).
#include "sql_engine/sql/expr/sql_alias.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

SQLAlias::SQLAlias(const char* name, SQLExpr* target, SQLTerm* table) : SQLColumn(table, name, 0, nullptr, -1) {
  setFlags(flags() & ~kQualified);
  setTarget(target);
  setExpressionAlias(1);
}

SQLAlias::SQLAlias(SQLColumn* column, SQLExpr* target) : SQLColumn(*column) {
  SQLTerm::release(column);
  setTarget(target);
  setExpressionAlias(1);
}

SQLAlias::SQLAlias(const SQLAlias& other) : SQLColumn(other) {
  target_ = other.target_ != nullptr ? static_cast<SQLExpr*>(other.target_->addRef()) : nullptr;
}

SQLAlias::~SQLAlias() { SQLTerm::release(target_); }

void SQLAlias::relocate() {
  SQLColumn::relocate();
  Heap::hpRelocate(&target_);
}

int SQLAlias::setTarget(SQLExpr* expression) {
  SQLTerm::release(target_);
  target_ = expression;
  SQLColumn* column = expression != nullptr ? expression->asColumn() : nullptr;
  if (column != nullptr) {
    column->setQualified(1);
    if (table() == nullptr) setTable(column->table());
  }
  return 1;
}

SQLExpr* SQLAlias::finalTarget(SQLAlias* alias, int follow) {
  if (alias == nullptr) return nullptr;
  SQLExpr* target = alias->target_;
  if (follow == 0) return target;
  // A chain of aliases is finite unless a caller closes a cycle; the bound
  // keeps such a fault from hanging.
  for (uint32_t steps = 0; target != nullptr && steps < 100000; ++steps) {
    SQLAlias* inner = target->asAlias();
    if (inner == nullptr) return target;
    target = inner->target_;
  }
  return nullptr;
}

int SQLAlias::prepare() {
  if (target_ != nullptr && target_->prepare() == 0) return 0;
  if (!isExpressionAlias() && index() < 0) {
    SQLTable* t = tableObject();
    if (t != nullptr) setIndex(t->columnIndex(name()));
  }
  return 1;
}

void SQLAlias::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  if (target_ != nullptr) target_->collectTables(tables, marks, flag);
}

void SQLAlias::reset() {
  if (target_ != nullptr) target_->reset();
}

int SQLAlias::toSQL(String& out) {
  // In a text read back (a view's file) a column of a query in FROM or of
  // a view read there is named with its correlation name: two such sources
  // (one view twice) may both have a column D1, and the name must not be
  // ambiguous there. A name given with AS to such a column is no column of
  // that source, nor is a column of the view being defined.
  SQLStatement* owner = isStoredText() != 0 && table() != nullptr ? table()->asStatement() : nullptr;
  SQLTable* derived = owner != nullptr ? owner->asTable() : nullptr;
  const bool source = derived != nullptr && (derived->isDerived() != 0 ||
                                             (owner->asView() != nullptr && derived->isCreate() == 0));
  if (source && derived->columns() != nullptr && derived->columns()->indexOf(this) >= 0) {
    out.append(derived->name()).appendChar('.');
  }
  out.append(name());
  return 1;
}

int SQLAlias::compare(SQLExpr* other) {
  if (other == this) return 0;
  if (other != nullptr && other->asAlias() != nullptr) return SQLColumn::compare(other);
  return target_ != nullptr ? target_->compare(other) : -1;
}

int SQLAlias::containsAggregate() {
  return isExpressionAlias() && target_ != nullptr ? target_->containsAggregate() : 0;
}

SQLConst* SQLAlias::evaluate() {
  if (isExpressionAlias()) return target_ != nullptr ? target_->evaluate() : nullptr;
  return SQLColumn::evaluate();
}

SQLExpr* SQLAlias::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  SQLExpr* bound = target_ != nullptr ? target_->bind(variables, tables, flag) : nullptr;
  if (isExpressionAlias()) return bound;
  auto* copy = new SQLAlias(*this);
  copy->setTarget(bound);
  copy->setExpressionAlias(0);
  return copy;
}

int SQLAlias::registerAggregates(SQLTerm* query) {
  return target_ != nullptr ? target_->registerAggregates(query) : 1;
}

int32_t SQLAlias::displaySize() { return target_ != nullptr ? target_->displaySize() : 255; }

int SQLAlias::dependsOnly(SQLTerms* tables, int mode) {
  if (isExpressionAlias()) return target_ != nullptr ? target_->dependsOnly(tables, mode) : 1;
  return SQLColumn::dependsOnly(tables, mode);
}

int SQLAlias::rebind(SQLTerms* tables, SQLTable* newTable) {
  SQLColumn::rebind(tables, newTable);
  return target_ != nullptr ? target_->rebind(tables, newTable) : 1;
}

void SQLAlias::setType(SQLType* type) {
  if (target_ != nullptr) target_->setType(type);
  else SQLTerm::release(type);
}

int SQLAlias::usesTable(SQLTable* table) { return target_ != nullptr ? target_->usesTable(table) : 0; }

SQLType* SQLAlias::type() { return target_ != nullptr ? target_->type() : nullptr; }

}  // namespace lomasql
