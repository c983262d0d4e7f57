// Combining comparisons: two bounds on one expression joined by AND merge
// into one comparison, an interval or FALSE (the merge table below);
// equalities of one expression joined by OR become one IN over a list.
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/sql/expr/comparison.h"
#include "sql_engine/sql/expr/in_condition.h"
#include "sql_engine/sql/expr/interval.h"

namespace lomasql {

namespace {

// What x op1 c1 AND x op2 c2 becomes.
enum class Merge : uint8_t {
  kThis,   // the receiver
  kOther,  // the argument
  kFalse,  // no row qualifies
  kBoth,   // a conjunction of the two
  kEq1,    // x = c1
  kLt1,    // x < c1
  kGt1,    // x > c1
  kI21oo,  // (c2, c1)
  kI21co,  // [c2, c1)
  kI21oc,  // (c2, c1]
  kI21cc,  // [c2, c1]
  kI12oo,  // (c1, c2)
  kI12oc,  // (c1, c2]
  kI12co,  // [c1, c2)
  kI12cc,  // [c1, c2]
};

using M = Merge;
// [op1][op2][sign of r = c1 compared with c2: negative, zero, positive].
constexpr Merge kMergeTable[6][6][3] = {
    // op1 "="
    {{M::kFalse, M::kThis, M::kFalse}, {M::kThis, M::kFalse, M::kFalse}, {M::kThis, M::kThis, M::kFalse},
     {M::kFalse, M::kFalse, M::kThis}, {M::kFalse, M::kThis, M::kThis}, {M::kThis, M::kFalse, M::kThis}},
    // op1 "<"
    {{M::kFalse, M::kFalse, M::kOther}, {M::kThis, M::kThis, M::kOther}, {M::kThis, M::kThis, M::kOther},
     {M::kFalse, M::kFalse, M::kI21oo}, {M::kFalse, M::kFalse, M::kI21co}, {M::kThis, M::kThis, M::kBoth}},
    // op1 "<="
    {{M::kFalse, M::kOther, M::kOther}, {M::kThis, M::kOther, M::kOther}, {M::kThis, M::kOther, M::kOther},
     {M::kFalse, M::kFalse, M::kI21oc}, {M::kFalse, M::kEq1, M::kI21cc}, {M::kThis, M::kLt1, M::kBoth}},
    // op1 ">"
    {{M::kOther, M::kFalse, M::kFalse}, {M::kI12oo, M::kFalse, M::kFalse}, {M::kI12oc, M::kFalse, M::kFalse},
     {M::kOther, M::kThis, M::kThis}, {M::kOther, M::kThis, M::kThis}, {M::kBoth, M::kThis, M::kThis}},
    // op1 ">="
    {{M::kOther, M::kOther, M::kFalse}, {M::kI12co, M::kFalse, M::kFalse}, {M::kI12cc, M::kEq1, M::kFalse},
     {M::kOther, M::kOther, M::kThis}, {M::kOther, M::kOther, M::kThis}, {M::kBoth, M::kGt1, M::kThis}},
    // op1 "<>"
    {{M::kBoth, M::kFalse, M::kBoth}, {M::kBoth, M::kOther, M::kOther}, {M::kBoth, M::kLt1, M::kOther},
     {M::kOther, M::kOther, M::kBoth}, {M::kOther, M::kGt1, M::kBoth}, {M::kBoth, M::kOther, M::kBoth}},
};

struct IntervalShape {
  bool c1Low;  // the low bound is c1 (else c2)
  bool lowInclusive;
  bool highInclusive;
};

IntervalShape shapeOf(Merge m) {
  switch (m) {
    case M::kI21oo: return {false, false, false};
    case M::kI21co: return {false, true, false};
    case M::kI21oc: return {false, false, true};
    case M::kI21cc: return {false, true, true};
    case M::kI12oo: return {true, false, false};
    case M::kI12oc: return {true, false, true};
    case M::kI12co: return {true, true, false};
    default: return {true, true, true};
  }
}


// A constant or a parameter: a bound a comparison may merge on.
SQLConst* boundOf(SQLExpr* e) { return e != nullptr ? e->asConst() : nullptr; }

}  // namespace

SQLCondition* SQLComparison::andWith(SQLCondition* other) {
  SQLCondition* merged = andMerge(other);
  if (merged != nullptr) {
    SQLTerm::release(other);
    return merged;
  }
  return SQLCondition::andWith(other);
}

SQLCondition* SQLComparison::andMerge(SQLCondition* other) {
  if (left_ == nullptr || boundOf(right_) == nullptr || other == nullptr) return nullptr;
  SQLConjunction* conjunction = other->asConjunction();
  if (conjunction != nullptr) {
    if (conjunction->negated() != 0) return nullptr;
    if (conjunction->left() != nullptr) {
      if (SQLCondition* h = andMerge(conjunction->left())) {
        SQLCondition* rest = conjunction->right();
        return new SQLConjunction(h, rest != nullptr ? static_cast<SQLCondition*>(rest->addRef()) : nullptr);
      }
    }
    if (conjunction->right() != nullptr) {
      if (SQLCondition* h = andMerge(conjunction->right())) {
        SQLCondition* rest = conjunction->left();
        return new SQLConjunction(rest != nullptr ? static_cast<SQLCondition*>(rest->addRef()) : nullptr, h);
      }
    }
    return nullptr;
  }
  SQLComparison* o = other->asComparison();
  if (o == nullptr || o->left_ == nullptr || boundOf(o->right_) == nullptr) return nullptr;
  if (negated() != 0 || o->negated() != 0 || !sameJoinPart(this, o) || left_->equals(o->left_) == 0) return nullptr;
  if (foldableConst(right_) == nullptr || foldableConst(o->right_) == nullptr) return parameterRange(o);
  other->addRef();
  return andSameColumn(o);
}

// A parameter's value is known only at a run, so of the merge table only
// the outcomes that do not depend on the order of the two values remain: a
// low and a high bound make one interval (searched as one index range). Two
// bounds that cross give an interval no value lies in, as no value meets
// both comparisons; every other pair stays as it is.
SQLCondition* SQLComparison::parameterRange(SQLComparison* other) {
  const auto lowBound = [](int32_t op) { return op == cmpop::kGt || op == cmpop::kGe; };
  const auto highBound = [](int32_t op) { return op == cmpop::kLt || op == cmpop::kLe; };
  SQLComparison* low = nullptr;
  SQLComparison* high = nullptr;
  if (lowBound(op_) && highBound(other->op_)) {
    low = this;
    high = other;
  } else if (highBound(op_) && lowBound(other->op_)) {
    low = other;
    high = this;
  } else {
    return nullptr;
  }
  return new SQLInterval(ref(left_), ref(low->right_), ref(high->right_), low->op_ == cmpop::kGe ? 1 : 0,
                         high->op_ == cmpop::kLe ? 1 : 0, outerJoin());
}

SQLCondition* SQLComparison::andSameColumn(SQLComparison* other) {
  if (op_ < 0 || op_ > 5 || other->op_ < 0 || other->op_ > 5) return SQLCondition::andWith(other);
  SQLConst* c1 = right_->asConst();
  SQLConst* c2 = other->right_->asConst();
  // The bounds are ordered as a row's test compares them: by their values.
  // The NULL of a text column is its empty text, so x IS NULL and x = ''
  // are one bound there, though the constants NULL and '' differ.
  SQLConst* v1 = c1->evaluate();
  SQLConst* v2 = c2->evaluate();
  if (v1 == nullptr || v2 == nullptr) {
    SQLConst::drop(v1, v2);
    return SQLCondition::andWith(other);
  }
  const int r = v1->compare(v2);
  SQLConst::drop(v1, v2);
  const Merge outcome = kMergeTable[op_][other->op_][r < 0 ? 0 : (r == 0 ? 1 : 2)];
  switch (outcome) {
    case M::kBoth: return SQLCondition::andWith(other);
    case M::kOther: return other;
    default: break;
  }
  SQLCondition* result = nullptr;
  switch (outcome) {
    case M::kThis:
      addRef();
      result = this;
      break;
    case M::kFalse: result = SQLFalse::falseValue(); break;
    case M::kEq1: result = new SQLComparison(ref(left_), cmpop::kEq, ref(c1), outerJoin()); break;
    case M::kLt1: result = new SQLComparison(ref(left_), cmpop::kLt, ref(c1), outerJoin()); break;
    case M::kGt1: result = new SQLComparison(ref(left_), cmpop::kGt, ref(c1), outerJoin()); break;
    default: {
      const IntervalShape s = shapeOf(outcome);
      SQLConst* low = s.c1Low ? c1 : c2;
      SQLConst* high = s.c1Low ? c2 : c1;
      result = new SQLInterval(ref(left_), ref(low), ref(high), s.lowInclusive ? 1 : 0, s.highInclusive ? 1 : 0,
                               outerJoin());
      break;
    }
  }
  SQLTerm::release(other);
  return result;
}

SQLCondition* SQLComparison::orWith(SQLCondition* other) {
  if (left_ == nullptr || foldableConst(right_) == nullptr || op_ != cmpop::kEq || other == nullptr ||
      negated() != 0 || other->negated() != 0 || !sameJoinPart(this, other)) {
    return SQLCondition::orWith(other);
  }
  SQLTerms* items = nullptr;
  SQLComparison* o = other->asComparison();
  if (o != nullptr && o->left_ != nullptr && o->left_->equals(left_) != 0 && o->op_ == cmpop::kEq &&
      foldableConst(o->right_) != nullptr) {
    items = new SQLTerms(deleteObjects, 4);
    items->append(ref(right_));
    items->append(ref(o->right_));
  } else if (SQLIn* in = other->asIn()) {
    if (in->list() != nullptr && in->left() != nullptr && in->left()->equals(left_) != 0) {
      items = new SQLTerms(deleteObjects, in->list()->count() + 1);
      items->append(ref(right_));
      for (uint32_t i = 0; i < in->list()->count(); ++i) items->append(in->list()->at(i)->addRef());
    }
  }
  if (items == nullptr) return SQLCondition::orWith(other);
  SQLCondition* result = new SQLIn(ref(left_), items, outerJoin());
  SQLTerm::release(other);
  return result;
}

}  // namespace lomasql
