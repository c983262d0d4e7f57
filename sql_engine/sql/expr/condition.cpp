// The condition protocol's defaults (kind order, combining in kind order,
// selectivity by evaluation rank, the plan line of a leaf) and the constant
// conditions TRUE and FALSE.
#include "sql_engine/sql/expr/condition.h"

#include <mutex>

#include "sql_engine/foundation/heap/cls_initializer.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/sql/expr/comparison.h"

namespace lomasql {

// The first kind that answers decides the rank, so the order of the questions is part of the
// result. Null, an expression that is no condition and a condition of no listed kind give 10 and
// sort last.
int SQLCondition::kindRank(SQLExpr* expression) {
  SQLCondition* c = expression != nullptr ? expression->asCondition() : nullptr;
  if (c == nullptr) return 10;
  // A LIKE and a quantified comparison are comparisons too: ask them first.
  if (c->asDisjunction() != nullptr) return 9;
  if (c->asExists() != nullptr) return 8;
  if (c->asQuantified() != nullptr) return 7;
  if (c->asInterval() != nullptr) return 6;
  if (c->asLike() != nullptr) return 5;
  if (c->asIn() != nullptr) return 4;
  if (c->asComparison() != nullptr) return 3;
  if (c->asVariable() != nullptr) return 2;
  if (c->asConjunction() != nullptr) return 1;
  if (c->asFalse() != nullptr) return 0;
  return 10;
}

int SQLCondition::evaluationRank(SQLCondition* c) {
  if (c == nullptr) return 2;
  // The LIKE test keeps a LIKE, itself a comparison, out of rank 6. A comparison with another
  // operator, such as <, falls through to 2.
  if (c->asComparison() != nullptr && c->asLike() == nullptr && c->asComparison()->op() == cmpop::kEq) return 6;
  if (c->asIn() != nullptr) return 5;
  if (c->asLike() != nullptr) return 4;
  if (c->asInterval() != nullptr) return 3;
  return 2;
}

// Negative puts this first. FALSE against a conjunction gives 0 - 1 = -1; two conditions of one
// kind give 0.
int SQLCondition::compare(SQLExpr* other) {
  if (other == nullptr || other->asCondition() == nullptr) return -1;
  return kindRank(this) - kindRank(other);
}

int SQLRangeTarget::addIntegerPoint(SQLColumn* column, int32_t value, int32_t mode) {
  SQLConst* point = SQLIntConst::fromInt(value);
  if (point == nullptr) return 0;
  // Both ends are the same object and addRange takes over one reference for each, so a second one
  // is needed.
  point->addRef();
  return addRange(column, point, point, mode);
}

int SQLRangeTarget::addEveryRecord(int32_t mode) {
  // An intersection with every record leaves the other set as it is.
  if (mode == rangemode::kIntersect) return 1;
  if (mode == rangemode::kStart) combineRanges(rangemode::kStart);
  // The pushed mark for every record (the target answers 0 for it): a
  // union with it is every record.
  combineRanges(rangemode::kPush);
  if (mode == rangemode::kUnite) combineRanges(rangemode::kUnite);
  return 1;
}

int compareTerms(SQLCondition* a, SQLCondition* b) {
  if (a != nullptr && b != nullptr) return a->compare(b);
  if (a == nullptr && b == nullptr) return 0;
  return a == nullptr ? -1 : 1;
}

SQLCondition* SQLCondition::plainAnd(SQLCondition* other) {
  // The new node takes over a reference to each part, while the caller keeps its own to this. On a
  // tie the receiver stays left.
  addRef();
  if (compare(other) <= 0) return new SQLConjunction(this, other);
  return new SQLConjunction(other, this);
}

SQLCondition* SQLCondition::plainOr(SQLCondition* other) {
  addRef();
  if (compare(other) <= 0) return new SQLDisjunction(this, other);
  return new SQLDisjunction(other, this);
}

SQLCondition* SQLCondition::andWith(SQLCondition* other) {
  if (other == nullptr) {
    addRef();
    return this;
  }
  if (SQLFalse* constant = other->asFalse()) {
    // FALSE decides the AND: the reference passed in goes straight back as the result. TRUE adds
    // nothing and is released.
    if (constant->value() == 0) return other;
    SQLTerm::release(other);
    addRef();
    return this;
  }
  return plainAnd(other);
}

SQLCondition* SQLCondition::orWith(SQLCondition* other) {
  if (other == nullptr) {
    addRef();
    return this;
  }
  if (SQLFalse* constant = other->asFalse()) {
    // The mirror of andWith: here TRUE decides and FALSE is dropped.
    if (constant->value() != 0) return other;
    SQLTerm::release(other);
    addRef();
    return this;
  }
  if (other->asConjunction() != nullptr) {
    // Distribute: (A AND B) OR this.
    SQLCondition* result = other->orWith(static_cast<SQLCondition*>(addRef()));
    // The call above consumed only the reference added to this. As its receiver, other was not
    // consumed, so the reference owned here is released once the call is done.
    SQLTerm::release(other);
    return result;
  }
  return plainOr(other);
}

SQLCondition* SQLCondition::andOrdered(SQLCondition* other) {
  if (other == nullptr || other->asFalse() != nullptr) return andWith(other);
  addRef();
  // No merging is tried here, only placing. Where the default selectivity answers, an IN (5)
  // passed to a LIKE (4) gives 1, so the IN goes left and is tested first.
  if (other->selectivity(this) <= 0) return new SQLConjunction(this, other);
  return new SQLConjunction(other, this);
}

int SQLCondition::selectivity(SQLCondition* other) {
  if (other == nullptr) return 1;
  return evaluationRank(this) - evaluationRank(other);
}

int SQLCondition::explain(String& out, int32_t level, int32_t flags, void* /*context*/) {
  appendIndent(out, level);
  out.appendChar((flags & 1) != 0 ? '!' : '?');
  if (outerJoin_ != 0) out.append("(+) ");
  toSQL(out);
  appendNewline(out);
  return 1;
}

// ---- constants ----

namespace {
SQLFalse* g_false = nullptr;
std::once_flag g_falseMade;
}  // namespace

void SQLFalse::relocateStatics() { Heap::hpRelocate(&g_false); }

SQLFalse* SQLFalse::falseValue() {
  // Threads that ask at the same time get one object, and none goes on before g_false is set.
  std::call_once(g_falseMade, [] {
    static ClsInitializer hook(SQLFalse::relocateStatics);
    g_false = new SQLFalse(0, 0);
  });
  // Each caller gets its own reference to release, apart from the one g_false holds.
  g_false->addRef();
  return g_false;
}

int SQLFalse::equals(SQLTerm* other) {
  SQLCondition* c = conditionOf(other);
  return c != nullptr && c->asFalse() != nullptr && c->asFalse()->value() == value() ? 1 : 0;
}

int SQLFalse::toSQL(String& out) {
  out.append(value() != 0 ? "TRUE" : "FALSE");
  return 1;
}

SQLCondition* SQLFalse::andWith(SQLCondition* other) {
  if (value() != 0 && other != nullptr) return other;
  SQLTerm::release(other);
  addRef();
  return this;
}

SQLCondition* SQLFalse::orWith(SQLCondition* other) {
  if (value() == 0 && other != nullptr) return other;
  SQLTerm::release(other);
  addRef();
  return this;
}

int SQLFalse::test(int32_t mode) {
  // A skipped FALSE counts as true: the shared one is made without the outer-join mark, so
  // kSkipPlain yields 1.
  if (skippedByMode(mode)) return 1;
  return value();
}

SQLCondition* SQLFalse::normalize(int negate) {
  // The value is the NOT mark itself, so toggling it in place would change the shared FALSE for
  // every holder. A new constant is made instead, with the same outer-join mark.
  if (negate != 0) return new SQLFalse(value() == 0 ? 1 : 0, outerJoin());
  addRef();
  return this;
}

}  // namespace lomasql
