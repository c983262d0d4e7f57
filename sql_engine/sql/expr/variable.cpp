// Common-subexpression cells (variable.h).
#include "sql_engine/sql/expr/variable.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/bit_const.h"
#include "sql_engine/foundation/values/sql_const.h"

namespace lomasql {

// Puts a layer between an expression and its users, so that a costly result is computed once and
// then read from cached_. Structural questions (compare, refersTo, dependsOnly, usesTable) go
// through to the wrapped expression, while evaluate() and test() share the one cached constant.
// internVariable() keeps a list of cells free of duplicates by matching the wrapped expressions,
// and bind() uses it to swap a cell for an equal one already listed. Whoever walks rows has to
// call clearVariableCache() on that list before the inputs change, or the old results are served
// again.
SQLVariable::~SQLVariable() {
  SQLTerm::release(expression_);
  SQLTerm::release(cached_);
}

void SQLVariable::relocate() {
  SQLCondition::relocate();
  Heap::hpRelocate(&expression_);
  Heap::hpRelocate(&cached_);
}

// The cached value belongs to the old expression, so it goes too. The old reference is released
// first: the caller must bring a reference of its own even when it passes the expression already
// held.
int SQLVariable::setExpression(SQLExpr* expression) {
  SQLTerm::release(expression_);
  expression_ = expression;
  clearCache();
  return 1;
}

// With counter at 4 an unnumbered cell takes 4 and leaves 5; a later call returns 4 again and does
// not touch the counter.
int32_t SQLVariable::number(int32_t& counter) {
  if (number_ < 0) number_ = counter++;
  return number_;
}

void SQLVariable::clearCache() {
  SQLTerm::release(cached_);
  cached_ = nullptr;
}

// True through the wrapped expression, or when term is a list that has this very cell among its
// items.
int SQLVariable::refersTo(SQLTerm* term) {
  if (expression_ != nullptr && expression_->refersTo(term) != 0) return 1;
  SQLTerms* list = term != nullptr ? term->asTerms() : nullptr;
  return list != nullptr && list->contains(this) != 0 ? 1 : 0;
}

int SQLVariable::toSQL(String& out) {
  // number() must have run before the cell form is printed, since number_ is -1 until then.
  if (textFlag5() != 0) {
    out.appendChar('$');
    out.appendInt(number_);
    return 1;
  }
  return expression_ != nullptr ? expression_->toSQL(out) : 0;
}

// Two cells are ordered by what they wrap, with an empty cell after a filled one and two empty
// ones equal. Against anything else the wrapped expression is compared, so a cell can equal the
// bare expression.
int SQLVariable::compare(SQLExpr* other) {
  SQLVariable* cell = other != nullptr ? other->asVariable() : nullptr;
  if (cell != nullptr) {
    if (expression_ != nullptr && cell->expression_ != nullptr) return expression_->compare(cell->expression_);
    if (expression_ != nullptr) return -1;
    return cell->expression_ != nullptr ? 1 : 0;
  }
  return expression_ != nullptr ? expression_->compare(other) : 1;
}

int SQLVariable::containsAggregate() { return expression_ != nullptr ? expression_->containsAggregate() : 0; }

SQLConst* SQLVariable::evaluate() {
  if (cached_ == nullptr && expression_ != nullptr) cached_ = expression_->evaluate();
  // The cache keeps its own reference and the caller gets another, so clearCache() does not take
  // the constant away from a caller that still holds it.
  if (cached_ != nullptr) cached_->addRef();
  return cached_;
}

SQLExpr* SQLVariable::bind(SQLTerms* variables, SQLTerms* /*tables*/, int flag) {
  if (flag != 0) {
    if (variables != nullptr && variables->contains(this) != 0 && expression_ != nullptr) {
      expression_->addRef();
      return expression_;
    }
    addRef();
    return this;
  }
  // internVariable() consumes the reference it is given. As this is a cell, a lookup without a
  // match hands the same cell back and leaves the list as it was.
  addRef();
  return internVariable(variables, this, true);
}

int SQLVariable::registerAggregates(SQLTerm* query) {
  return expression_ != nullptr ? expression_->registerAggregates(query) : 1;
}
int SQLVariable::dependsOnly(SQLTerms* tables, int mode) {
  return expression_ != nullptr ? expression_->dependsOnly(tables, mode) : 1;
}
int SQLVariable::setCancelled(int flag) {
  return expression_ != nullptr && expression_->asCondition() != nullptr ? expression_->setCancelled(flag) : 1;
}
int SQLVariable::rebind(SQLTerms* tables, SQLTable* newTable) {
  return expression_ != nullptr ? expression_->rebind(tables, newTable) : 1;
}
int SQLVariable::usesTable(SQLTable* table) { return expression_ != nullptr ? expression_->usesTable(table) : 0; }

SQLCondition* SQLVariable::andWith(SQLCondition* other) {
  addRef();
  if (other == nullptr) return this;
  // The operand that compares lower goes to the left. The reference added above is the one the new
  // conjunction holds on this cell; none is added for other.
  if (expression_ != nullptr && expression_->compare(other) > 0) return new SQLConjunction(other, this);
  return new SQLConjunction(this, other);
}

SQLCondition* SQLVariable::orWith(SQLCondition* other) {
  addRef();
  if (other == nullptr) return this;
  if (expression_ != nullptr && expression_->compare(other) > 0) return new SQLDisjunction(other, this);
  return new SQLDisjunction(this, other);
}

int SQLVariable::test(int32_t mode) {
  if (skippedByMode(mode)) return 1;
  if (expression_ == nullptr) return 0;
  // Truth is told by pointer identity with the shared true constant, which is what the code below
  // stores.
  if (cached_ != nullptr) return cached_ == SQLBitConst::trueValue() ? 1 : 0;
  SQLCondition* condition = expression_->asCondition();
  if (condition == nullptr) return 0;
  const int truth = condition->test(mode);
  cached_ = truth != 0 ? SQLBitConst::trueValue() : SQLBitConst::falseValue();
  // This is the cell's own reference to the shared constant; clearCache() releases it later.
  cached_->addRef();
  return truth;
}

SQLColumn* SQLVariable::indexColumn() {
  SQLCondition* c = expression_ != nullptr ? expression_->asCondition() : nullptr;
  return c != nullptr && c->asExists() != nullptr ? c->indexColumn() : nullptr;
}

SQLExpr* internVariable(SQLTerms* list, SQLExpr* expression, bool lookupOnly) {
  if (expression == nullptr) return nullptr;
  SQLVariable* cell = expression->asVariable();
  if (list != nullptr && cell != nullptr && list->contains(cell) != 0) return expression;
  const uint32_t n = list != nullptr ? list->count() : 0;
  for (uint32_t i = 0; i < n; ++i) {
    SQLTerm* t = list->at(i);
    SQLVariable* other = t != nullptr ? t->asVariable() : nullptr;
    // Cell or bare expression, the match is made on the wrapped expression, so wrapping an
    // expression again finds the cell it already has.
    SQLExpr* wrapped = cell != nullptr ? cell->expression() : expression;
    if (other != nullptr && other->expression() != nullptr && wrapped != nullptr &&
        other->expression()->equals(wrapped) != 0) {
      // The passed reference is used up here, and the caller receives one on the listed cell
      // instead.
      SQLTerm::release(expression);
      other->addRef();
      return other;
    }
  }
  if (lookupOnly) {
    if (cell != nullptr) return expression;
    SQLTerm::release(expression);
    return nullptr;
  }
  if (cell == nullptr) cell = new SQLVariable(expression, 0);
  if (list != nullptr) {
    // One reference for the list and one for the caller. Without a list the new cell is still
    // returned, but it is shared with nobody.
    cell->addRef();
    list->append(cell);
  }
  return cell;
}

int clearVariableCache(SQLTerms* list) {
  const uint32_t n = list != nullptr ? list->count() : 0;
  for (uint32_t i = 0; i < n; ++i) {
    SQLTerm* t = list->at(i);
    if (SQLVariable* cell = t != nullptr ? t->asVariable() : nullptr) cell->clearCache();
  }
  return 1;
}

}  // namespace lomasql
