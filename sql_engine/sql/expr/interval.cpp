// Range conditions: the row test with inclusive and exclusive bounds, the
// normal form under NOT (the OR of the two outside comparisons), the one
// index range from the low to the high bound.
#include "sql_engine/sql/expr/interval.h"

#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/placeholder.h"
#include "sql_engine/sql/expr/range_bound.h"
#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql {

namespace {
SQLExpr* ref(SQLExpr* e) { return e != nullptr ? static_cast<SQLExpr*>(e->addRef()) : nullptr; }

// The INTEGER a constant or parameter bound holds now, without taking a
// reference (the row test runs for every row found); null when it holds
// anything else or nothing.
SQLIntConst* integerBound(SQLExpr* bound) {
  SQLConst* c = valueInPlace(bound);
  return c != nullptr ? c->asIntConst() : nullptr;
}
}  // namespace

SQLInterval::SQLInterval(SQLExpr* expr, SQLExpr* low, SQLExpr* high, int lowInclusive, int highInclusive,
                         int32_t outerJoin)
    : SQLCondition(outerJoin),
      flags_((lowInclusive != 0 ? 1 : 0) | (highInclusive != 0 ? 2 : 0)),
      high_(high),
      low_(low),
      expr_(expr) {}

SQLInterval::~SQLInterval() {
  SQLTerm::release(expr_);
  SQLTerm::release(low_);
  SQLTerm::release(high_);
}

void SQLInterval::relocate() {
  SQLCondition::relocate();
  Heap::hpRelocate(&high_);
  Heap::hpRelocate(&low_);
  Heap::hpRelocate(&expr_);
}

int SQLInterval::toSQL(String& out) {
  if (negated() != 0) out.append("NOT( ");
  if (low_ != nullptr) {
    if (expr_ == nullptr || expr_->toSQL(out) == 0) return 0;
    out.append(lowInclusive() ? " >= " : " > ");
    if (low_->toSQL(out) == 0) return 0;
    if (high_ != nullptr) out.append(" AND ");
  }
  if (high_ != nullptr) {
    if (expr_ == nullptr || expr_->toSQL(out) == 0) return 0;
    out.append(highInclusive() ? " <= " : " < ");
    if (high_->toSQL(out) == 0) return 0;
  }
  if (negated() != 0) out.appendChar(')');
  return 1;
}

SQLExpr* SQLInterval::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  auto bindOne = [&](SQLExpr* e) { return e != nullptr ? e->bind(variables, tables, flag) : nullptr; };
  auto* c = new SQLInterval(bindOne(expr_), bindOne(low_), bindOne(high_), lowInclusive() ? 1 : 0,
                            highInclusive() ? 1 : 0, outerJoin());
  c->setNegated(negated());
  return c;
}

int SQLInterval::prepare() {
  for (SQLExpr* e : {expr_, low_, high_}) {
    if (e != nullptr && e->prepare() == 0) return 0;
  }
  return 1;
}

int SQLInterval::refersTo(SQLTerm* term) {
  for (SQLExpr* e : {expr_, low_, high_}) {
    if (e != nullptr && e->refersTo(term) != 0) return 1;
  }
  return 0;
}

void SQLInterval::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  for (SQLExpr* e : {expr_, low_, high_}) {
    if (e != nullptr) e->collectTables(tables, marks, flag);
  }
}

void SQLInterval::reset() {
  for (SQLExpr* e : {expr_, low_, high_}) {
    if (e != nullptr) e->reset();
  }
}

int SQLInterval::containsAggregate() {
  for (SQLExpr* e : {expr_, low_, high_}) {
    if (e != nullptr && e->containsAggregate() != 0) return 1;
  }
  return 0;
}

int SQLInterval::registerAggregates(SQLTerm* query) {
  for (SQLExpr* e : {expr_, low_, high_}) {
    if (e != nullptr && e->registerAggregates(query) == 0) return 0;
  }
  return 1;
}

int SQLInterval::dependsOnly(SQLTerms* tables, int mode) {
  for (SQLExpr* e : {expr_, high_, low_}) {
    if (e != nullptr && e->dependsOnly(tables, mode) == 0) return 0;
  }
  return 1;
}

int SQLInterval::rebind(SQLTerms* tables, SQLTable* newTable) {
  for (SQLExpr* e : {expr_, low_, high_}) {
    if (e != nullptr) e->rebind(tables, newTable);
  }
  return 1;
}

int SQLInterval::usesTable(SQLTable* table) {
  for (SQLExpr* e : {expr_, low_, high_}) {
    if (e != nullptr && e->usesTable(table) != 0) return 1;
  }
  return 0;
}

int SQLInterval::test(int32_t mode) {
  if (skippedByMode(mode)) return 1;
  // An INTEGER field of the current record between INTEGER bounds is
  // tested from its stored text, without a constant made for every row.
  // Only constant and parameter bounds: reading them twice costs nothing.
  auto plain = [](SQLExpr* bound) { return bound == nullptr || bound->asConst() != nullptr; };
  SQLColumn* column = expr_ != nullptr && plain(low_) && plain(high_) ? expr_->asColumn() : nullptr;
  int32_t whole = 0;
  if (column != nullptr && column->storedInteger(&whole)) {
    const int held = integerWithin(whole);
    if (held >= 0) return held ^ negated();
  }
  SQLConst* value = expr_ != nullptr ? expr_->evaluate() : nullptr;
  if (value == nullptr) return negated();
  bool ok = true;
  // A bound without a value (a parameter not bound) fails the row, as the
  // comparison it stands for would.
  if (low_ != nullptr) {
    SQLConst* bound = low_->evaluate();
    const int a = bound != nullptr ? value->compare(bound) : 0;
    ok = bound != nullptr && (lowInclusive() ? a >= 0 : a > 0);
    SQLTerm::release(bound);
  }
  if (high_ != nullptr && ok) {
    SQLConst* bound = high_->evaluate();
    const int b = bound != nullptr ? value->compare(bound) : 0;
    ok = bound != nullptr && (highInclusive() ? b <= 0 : b < 0);
    SQLTerm::release(bound);
  }
  SQLTerm::release(value);
  return (ok ? 1 : 0) ^ negated();
}

int SQLInterval::integerWithin(int32_t value) {
  SQLIntConst* const lowNow = low_ != nullptr ? integerBound(low_) : nullptr;
  SQLIntConst* const highNow = high_ != nullptr ? integerBound(high_) : nullptr;
  if ((low_ == nullptr || lowNow != nullptr) && (high_ == nullptr || highNow != nullptr)) {
    if (lowNow != nullptr && !(lowInclusive() ? value >= lowNow->asInt() : value > lowNow->asInt())) return 0;
    if (highNow != nullptr && !(highInclusive() ? value <= highNow->asInt() : value < highNow->asInt())) return 0;
    return 1;
  }
  // Each bound as the general test reads it: a bound without a value fails
  // the row; a bound of another kind leaves the test to it (-1).
  SQLConst* low = low_ != nullptr ? low_->evaluate() : nullptr;
  SQLConst* high = nullptr;
  int held = -1;
  if (low_ != nullptr && low == nullptr) {
    held = 0;
  } else if (low == nullptr || low->asIntConst() != nullptr) {
    const bool aboveLow = low == nullptr || (lowInclusive() ? value >= low->asInt() : value > low->asInt());
    if (!aboveLow || high_ == nullptr) {
      held = aboveLow ? 1 : 0;
    } else {
      high = high_->evaluate();
      if (high == nullptr) held = 0;
      else if (high->asIntConst() != nullptr) held = (highInclusive() ? value <= high->asInt() : value < high->asInt()) ? 1 : 0;
    }
  }
  SQLConst::drop(low, high);
  return held;
}

SQLColumn* SQLInterval::indexColumn() {
  if (negated() != 0 || expr_ == nullptr) return nullptr;
  if ((low_ != nullptr && low_->asConst() == nullptr) || (high_ != nullptr && high_->asConst() == nullptr)) {
    return nullptr;
  }
  return indexedBaseColumn(expr_);
}

int SQLInterval::indexesTable(SQLTerm* table) { return conditionIndexesTable(this, table); }
int SQLInterval::offerToTable(SQLRangeTarget* target) { return conditionOfferToTable(this, target); }

SQLCondition* SQLInterval::normalize(int negate) {
  const int e = negated() ^ negate;
  if (e != 0 && (low_ != nullptr || high_ != nullptr)) {
    SQLCondition* lowPart = nullptr;
    SQLCondition* highPart = nullptr;
    if (low_ != nullptr) {
      auto* c = new SQLComparison(ref(expr_), lowInclusive() ? cmpop::kGe : cmpop::kGt, ref(low_), outerJoin());
      lowPart = c->normalize(1);
      SQLTerm::release(c);
    }
    if (high_ != nullptr) {
      auto* c = new SQLComparison(ref(expr_), highInclusive() ? cmpop::kLe : cmpop::kLt, ref(high_), outerJoin());
      highPart = c->normalize(1);
      SQLTerm::release(c);
    }
    if (lowPart == nullptr) return highPart;
    if (highPart == nullptr) return lowPart;
    SQLCondition* result = lowPart->orWith(highPart);
    SQLTerm::release(lowPart);
    return result;
  }
  if (negate != 0) {
    auto* copy = new SQLInterval(ref(expr_), ref(low_), ref(high_), lowInclusive() ? 1 : 0, highInclusive() ? 1 : 0,
                                 outerJoin());
    copy->setNegated(e);
    return copy;
  }
  addRef();
  return this;
}

int SQLInterval::addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) {
  if (skippedByMode(ojMode) || expr_ == nullptr) return 0;
  SQLExpr* base = expr_->baseColumn();
  SQLColumn* column = base != nullptr ? base->asColumn() : nullptr;
  if (column == nullptr) return 0;
  // The search reads the closed range; the row test applies exclusive bounds.
  // A NULL bound (a parameter may be bound to one) leaves its side of the
  // range open: NULL orders before every value, and its key may not.
  const RangeBound low = low_ != nullptr ? rangeBound(low_->evaluate(), column, true) : RangeBound{nullptr, true};
  const RangeBound high = high_ != nullptr ? rangeBound(high_->evaluate(), column, false) : RangeBound{nullptr, true};
  if (!low.searchable || !high.searchable) {
    SQLConst::drop(low.key, high.key);
    return target->addEveryRecord(rangeMode);
  }
  return target->addRange(column, low.key, high.key, rangeMode);
}

}  // namespace lomasql
