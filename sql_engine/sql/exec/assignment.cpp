// Assignments of INSERT and UPDATE.
#include "sql_engine/sql/exec/assignment.h"

#include <functional>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_expr.h"
#include "sql_engine/foundation/values/value_fault.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/expr/condition.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/expr/subquery.h"
#include "sql_engine/sql/expr/subquery_conditions.h"
#include "sql_engine/sql/expr/sql_alias.h"
#include "sql_engine/foundation/values/record_items.h"

namespace lomasql {

namespace {

// Computes the value of one assignment and writes it into the target columns of the current row.
// The value is either a subquery in EXISTS membership form, which is run here, or an expression to
// evaluate, whose result may itself be a materialised set of rows. Both row sources go through
// rowValues(), which settles the cases of no row, one row and several rows. A single target is
// served by a bare constant and several targets by a list, and store() relies on that shape when
// it unpacks what computeValue() returned. Errors go to the owner statement if one is set.
SQLColumn* columnAt(SQLTerms* list, uint32_t i) {
  SQLTerm* t = list != nullptr && i < list->count() ? list->at(i) : nullptr;
  return t != nullptr ? t->asColumn() : nullptr;
}

// The NULL of a column's type (the untyped NULL without a type or where the
// type has no NULL of its own).
SQLConst* nullFor(SQLColumn* column) {
  SQLType* type = column != nullptr ? column->type() : nullptr;
  SQLConst* typed = type != nullptr ? SQLNullConst::create(nullptr)->convertTo(type) : nullptr;
  return typed != nullptr ? typed : SQLNullConst::create(nullptr);
}

// Gives a lent pointer: no reference is added, so store() adds one before it passes the constant
// on.
SQLConst* constantOf(SQLTerm* term) {
  SQLExpr* e = term != nullptr ? term->asExpr() : nullptr;
  return e != nullptr ? e->asConst() : nullptr;
}

// The EXISTS in membership form that stands for a subquery value, or null.
SQLExists* subqueryOf(SQLExpr* value) {
  SQLCondition* c = value != nullptr ? value->asCondition() : nullptr;
  SQLExists* e = c != nullptr ? c->asExists() : nullptr;
  return e != nullptr && e->form() == SQLExists::kMembership ? e : nullptr;
}

}  // namespace

SQLAssign::SQLAssign(SQLColumn* target, SQLExpr* value)
    : targets_(new SQLTerms(deleteObjects, 1)), value_(value), owner_(nullptr) {
  targets_->append(target);
}

SQLAssign::SQLAssign(SQLTerms* targets, SQLExpr* value) : targets_(targets), value_(value), owner_(nullptr) {}

SQLAssign::~SQLAssign() {
  SQLTerm::release(targets_);
  SQLTerm::release(value_);
}

// owner_ is relocated like the other two although it is not counted, because it is a stored
// pointer all the same.
void SQLAssign::relocate() {
  SQLTerm::relocate();
  Heap::hpRelocate(&targets_);
  Heap::hpRelocate(&value_);
  Heap::hpRelocate(&owner_);
}

uint32_t SQLAssign::targetCount() const { return targets_ != nullptr ? targets_->count() : 0; }

// Two absent parts count as equal, an absent and a present one do not. The owner takes no part in
// the comparison.
int SQLAssign::equals(SQLTerm* other) {
  SQLAssign* o = other != nullptr ? other->asAssign() : nullptr;
  if (o == nullptr) return 0;
  auto same = [](SQLTerm* a, SQLTerm* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->equals(b) != 0;
  };
  return same(targets_, o->targets_) && same(value_, o->value_) ? 1 : 0;
}

// Aliases are replaced before the target list is prepared, so it is the base table's columns that
// get prepared. An alias without a final target is left in place.
int SQLAssign::prepare() {
  // A target that is a view's column stands for the column of the base
  // table it names: that column is written.
  for (uint32_t i = 0; i < targetCount(); ++i) {
    SQLExpr* e = targets_->at(i) != nullptr ? targets_->at(i)->asExpr() : nullptr;
    SQLAlias* alias = e != nullptr ? e->asAlias() : nullptr;
    if (alias == nullptr) continue;
    SQLExpr* target = SQLAlias::finalTarget(alias, 1);
    if (target == nullptr) continue;
    SQLColumn* column = target->asColumn();
    // The view's column ends in something other than a plain column, so there is nothing to write
    // to and preparation fails.
    if (column == nullptr) return 0;
    // The list needs a reference of its own to the column, since the one found through the alias
    // is only lent.
    column->addRef();
    targets_->replaceAt(column, i);
  }
  if (targets_ != nullptr && targets_->prepare() == 0) return 0;
  return value_ != nullptr ? value_->prepare() : 1;
}

int SQLAssign::totalCount() { return value_ != nullptr ? value_->totalCount() : 0; }

int SQLAssign::execute() { return store(computeValue()); }

// The caller's flag is ignored: targets are collected with 0 and the value with 1, which keeps
// written and read tables apart.
void SQLAssign::collectTables(SQLTerms* tables, Vector* marks, int) {
  if (targets_ != nullptr) targets_->collectTables(tables, marks, 0);
  if (value_ != nullptr) value_->collectTables(tables, marks, 1);
}

void SQLAssign::reset() {
  if (targets_ != nullptr) targets_->reset();
  if (value_ != nullptr) value_->reset();
}

// Brackets appear only around several targets: "a = ..." for one, "(a, b) = ..." for two. A
// missing value makes the call fail, after the text up to the equals sign has been added.
int SQLAssign::toSQL(String& out) {
  const uint32_t n = targetCount();
  if (n > 1) out.appendChar('(');
  for (uint32_t i = 0; i < n; ++i) {
    if (i > 0) out.append(", ");
    SQLTerm* t = targets_->at(i);
    if (t == nullptr || t->toSQL(out) == 0) return 0;
  }
  if (n > 1) out.appendChar(')');
  out.append(" = ");
  return value_ != nullptr && value_->toSQL(out) != 0 ? 1 : 0;
}

int SQLAssign::dependsOnly(SQLTerms* tables, int mode) {
  for (uint32_t i = 0; i < targetCount(); ++i) {
    SQLExpr* e = targets_->at(i) != nullptr ? targets_->at(i)->asExpr() : nullptr;
    if (e != nullptr && e->dependsOnly(tables, mode) == 0) return 0;
  }
  return value_ != nullptr ? value_->dependsOnly(tables, mode) : 1;
}

// One target gives a bare NULL and several give a list with one NULL per target, the same shapes
// that rowValues() returns for a real row.
SQLTerm* SQLAssign::nullsForTargets() {
  const uint32_t n = targetCount();
  if (n == 1) return nullFor(columnAt(targets_, 0));
  auto* list = new SQLTerms(deleteObjects, n);
  for (uint32_t i = 0; i < n; ++i) list->append(nullFor(columnAt(targets_, i)));
  return list;
}

void SQLAssign::reportNotUnique() {
  String text("subquery result is not unique for column(s) ");
  for (uint32_t i = 0; i < targetCount(); ++i) {
    if (i > 0) text.append(", ");
    SQLColumn* c = columnAt(targets_, i);
    text.append(c != nullptr ? c->name() : "???");
  }
  // Without an owner the message is dropped, and the caller sees only the null value.
  if (owner_ != nullptr) owner_->setError(new SQLErr(-186, text.data(), ""));
}

// The row count is settled before slot is called, so slot is asked only when there is exactly one
// row.
SQLTerm* SQLAssign::rowValues(int32_t rows, const std::function<SQLTerm*(uint32_t)>& slot) {
  if (rows == 0) return nullsForTargets();
  if (rows > 1) {
    reportNotUnique();
    return nullptr;
  }
  const uint32_t n = targetCount();
  // An empty slot of the row reads as the target's NULL.
  auto valueAt = [&](uint32_t i) -> SQLTerm* {
    SQLTerm* v = slot(i);
    return v != nullptr ? v->addRef() : nullFor(columnAt(targets_, i));
  };
  if (n == 1) return valueAt(0);
  auto* list = new SQLTerms(deleteObjects, n);
  for (uint32_t i = 0; i < n; ++i) list->append(valueAt(i));
  return list;
}

// The result is the caller's to release or to hand to store(). Null covers several failures: no
// target or value, a subquery that failed, more than one row, or an evaluation that gave nothing.
SQLTerm* SQLAssign::computeValue() {
  if (targetCount() == 0 || value_ == nullptr) return nullptr;
  clearValueFault();  // what an evaluation without a value leaves is its own
  if (SQLExists* exists = subqueryOf(value_)) {
    SQLSubquery* query = exists->query();
    if (query == nullptr) return nullptr;
    if (query->run() == 0) {
      // The statement gets a copy, because the error still belongs to the subquery.
      if (owner_ != nullptr && query->error() != nullptr) owner_->setError(new SQLErr(*query->error()));
      return nullptr;
    }
    // A target beyond the subquery's last column gets null from the slot and so becomes a NULL of
    // its type.
    return rowValues(query->rowCount(), [&](uint32_t i) -> SQLTerm* {
      return i < static_cast<uint32_t>(query->columnCount()) ? query->valueAt(0, static_cast<int32_t>(i)) : nullptr;
    });
  }
  SQLConst* v = value_->evaluate();
  if (v == nullptr) return nullptr;
  SQLResult* result = v->asResult();
  // A plain value is returned as it is even for several targets; store() then refuses it, as 1
  // value does not match, say, 2 targets.
  if (result == nullptr) return v;
  // A materialised result stands for a subquery's rows.
  const uint32_t rows = result->rowCount();
  // Positions count from 0, so absolute(0) moves to the only row. With 0 or 2 rows the cursor is
  // not moved and row stays null.
  DBSQLItem* row = rows == 1 && result->absolute(0) != 0 ? result->currentRow() : nullptr;
  SQLTerm* out = nullptr;
  // Counts other than 1 still go to rowValues(), which gives NULLs or reports -186. One row that
  // cannot be read leaves out null without that error.
  if (rows != 1 || row != nullptr) {
    out = rowValues(static_cast<int32_t>(rows), [&](uint32_t i) -> SQLTerm* {
      return row != nullptr && i < row->count() ? row->at(i) : nullptr;
    });
  }
  // Released only now, because the slots are lent from this result; rowValues() has added its own
  // references to what it returns.
  SQLTerm::release(v);
  return out;
}

// Uses up values on each path, also when it fails, so the caller must not release them afterwards.
int SQLAssign::store(SQLTerm* values) {
  const uint32_t n = targetCount();
  if (n == 0 || values == nullptr) {
    SQLTerm::release(values);
    return 0;
  }
  SQLTerms* list = values->asTerms();
  const uint32_t count = list != nullptr ? list->count() : 1;
  // The counts must match before the first column is written: 3 values for 2 targets store
  // nothing.
  int ok = count == n ? 1 : 0;
  for (uint32_t i = 0; ok != 0 && i < n; ++i) {
    SQLConst* v = constantOf(list != nullptr ? list->at(i) : values);
    SQLColumn* c = columnAt(targets_, i);
    if (v == nullptr || c == nullptr) {
      ok = 0;
      break;
    }
    // setValue() is given a reference of its own, since the one held by values is released below.
    v->addRef();
    ok = c->setValue(v);
  }
  SQLTerm::release(values);
  return ok;
}

SQLTerms* collectAssignTargets(SQLTerms* assignments) {
  if (assignments == nullptr) return nullptr;
  auto* out = new SQLTerms(deleteObjects, assignments->count());
  for (uint32_t i = 0; i < assignments->count(); ++i) {
    SQLAssign* a = assignments->at(i) != nullptr ? assignments->at(i)->asAssign() : nullptr;
    // An item that is no assignment is passed over, so the result can be shorter than the sum of
    // the items suggests.
    for (uint32_t j = 0; a != nullptr && j < a->targetCount(); ++j) {
      SQLTerm* t = a->targets()->at(j);
      if (t != nullptr) out->append(t->addRef());
    }
  }
  return out;
}

// Call this before the next computeValue(), which clears the fault that is read here. The caller
// receives a new error to hand on.
SQLErr* noValueError(SQLAssign* assignment) {
  // A value that could not be had (an overflow) says so.
  const ValueFault fault = takeValueFault();
  if (fault.code != 0) return new SQLErr(fault.code, fault.text != nullptr ? fault.text : "value error");
  SQLTerm* target = assignment != nullptr && assignment->targetCount() > 0 ? assignment->targets()->at(0) : nullptr;
  SQLColumn* column = target != nullptr ? target->asColumn() : nullptr;
  return new SQLErr(-131, "no value for column", column != nullptr ? column->name() : "???");
}

}  // namespace lomasql
