// The aggregate function node: building, checking and printing it, and its
// phases and accumulation over the groups of a query.
#include "sql_engine/sql/expr/set_function.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/char_const.h"
#include "sql_engine/foundation/values/const_table.h"
#include "sql_engine/foundation/values/float_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/foundation/values/value_fault.h"
#include "sql_engine/sql/exec/sql_statement.h"
#include "sql_engine/sql/store/sql_table.h"

namespace lomasql {

namespace {

SQLType* resultType(int32_t kind, SQLExpr* argument) {
  SQLType* type = nullptr;
  if (kind == SQLSetFunc::kCount) {
    type = SQLType::integer10();
  } else if (kind == SQLSetFunc::kAvg) {
    type = SQLType::floatType();
  } else if (argument != nullptr) {
    type = argument->type();
  }
  if (type != nullptr) type->addRef();
  return type;
}

// a + b for SUM and AVG (consumes both). Two INTEGER values whose sum
// leaves the 32-bit range continue as an exact NUMERIC without decimals:
// INTEGER arithmetic wraps, and a wrapped sum would be a wrong answer.
SQLConst* addToSum(SQLConst* a, SQLConst* b) {
  if (a->asIntConst() != nullptr && b->asIntConst() != nullptr) {
    const int64_t sum = int64_t{a->asInt()} + int64_t{b->asInt()};
    if (sum < INT32_MIN || sum > INT32_MAX) {
      SQLTerm::release(a);
      SQLTerm::release(b);
      return SQLNumConst::fromFixedPoint(FixedPoint::fromInt(sum, 0), 0);
    }
  } else if (a->asIntConst() != nullptr && b->asNumConst() != nullptr) {
    return b->plus(a);
  }
  return a->plus(b);
}

}  // namespace

SQLSetFunc::SQLSetFunc(int32_t kind, SQLExpr* argument, bool distinct)
    : SQLFunc(kind, resultType(kind, argument)),
      argument_(argument),
      distinct_(distinct && kind != kMin && kind != kMax) {}

void SQLSetFunc::Accumulation::release() {
  releaseSum();
  dropDistinctSet();
}

void SQLSetFunc::Accumulation::releaseSum() {
  SQLTerm::release(accumulator);
  accumulator = nullptr;
  pending = Pending::kNone;
  overflowed = false;
  inDoubles = false;
  scaled = DoubleSum{0, 0};
}

void SQLSetFunc::Accumulation::dropDistinctSet() {
  if (distinctSet == nullptr) return;
  for (void* v = distinctSet->first(); !distinctSet->atEnd(); v = distinctSet->next()) {
    SQLTerm::release(static_cast<SQLConst*>(v));
  }
  delete distinctSet;
  distinctSet = nullptr;
}

namespace {
constexpr int kAverageScale = 64;  // the double sum's power of two below the values
}  // namespace

void SQLSetFunc::Accumulation::addDouble(double x) {
  // Neumaier's summation: the part of the smaller operand that the sum
  // rounds off is kept in the carry.
  const double y = std::ldexp(x, -kAverageScale);
  const double t = scaled.sum + y;
  scaled.carry += std::fabs(scaled.sum) >= std::fabs(y) ? (scaled.sum - t) + y : (y - t) + scaled.sum;
  scaled.sum = t;
}

double SQLSetFunc::Accumulation::doubleMean() const {
  return std::ldexp((scaled.sum + scaled.carry) / count, kAverageScale);
}

bool SQLSetFunc::averageInDoubles(Accumulation& state, double sum, double addend) {
  if (kind() != kAvg) return false;
  state.releaseSum();
  state.inDoubles = true;
  state.addDouble(sum);
  state.addDouble(addend);
  return true;
}

SQLSetFunc::~SQLSetFunc() {
  SQLTerm::release(argument_);
  state_.release();
}

void SQLSetFunc::relocate() {
  SQLFunc::relocate();
  Heap::hpRelocate(&argument_);
  Heap::hpRelocate(&groupContext_);
  Heap::hpRelocate(&state_.accumulator);
  Heap::hpRelocate(&state_.distinctSet);
}

int SQLSetFunc::setGroupContext(SQLTable* query, int32_t index) {
  groupContext_ = query;
  resultIndex_ = index;
  return 1;
}

void SQLSetFunc::restartGroup() {
  state_.count = 0;
  state_.release();
}

void SQLSetFunc::start() {
  setMode(kPassThrough);
  restartGroup();
}

void SQLSetFunc::startGroup() {
  setMode(kAccumulate);
  restartGroup();
}

void SQLSetFunc::finish() {
  setMode(kFinal);
  state_.dropDistinctSet();
}

// The set of a group's distinct values is made with its first value,
// small, as most groups hold few values, and grows with them: each group
// costs its values, however many groups a query has.
bool SQLSetFunc::addDistinct(Accumulation& state, SQLConst* value) {
  if (state.distinctSet == nullptr) state.distinctSet = new SQLConstTable(kFirstDistinctBuckets, true);
  SQLConstTable* set = state.distinctSet;
  value->addRef();
  const uint32_t before = set->count();
  const uint32_t hitsBefore = set->hits();
  SQLConst* kept = set->intern(value);
  if (set->count() != before) return true;  // the set keeps the added reference
  SQLTerm::release(kept);
  return set->hits() == hitsBefore;  // a value the set does not keep counts as new
}

void SQLSetFunc::accumulate(SQLConst* value) { accumulate(state_, value); }

void SQLSetFunc::swapAccumulation(Accumulation& state) {
  Accumulation mine = state_;
  state_ = state;
  state = mine;
}

void SQLSetFunc::accumulate(Accumulation& state, SQLConst* value) {
  if (state.count < 0) state.count = 0;
  // The empty text, the empty binary value and the DATE without a date are
  // the NULLs of their families: skipped like a NULL constant, so COUNT,
  // MIN and MAX of a CHAR column pass over its NULLs.
  if (value == nullptr || value->isEmpty() != 0) {
    SQLTerm::release(value);
    if (isCountStar()) ++state.count;
    return;
  }
  if (state.overflowed) {
    SQLTerm::release(value);
    return;
  }
  if (state.inDoubles) {
    if (!distinct_ || addDistinct(state, value)) {
      ++state.count;
      state.addDouble(value->asDouble());
    }
    SQLTerm::release(value);
    return;
  }
  if (state.accumulator == nullptr) {
    ++state.count;
    state.accumulator = value;
    if (distinct_) addDistinct(state, value);
    return;
  }
  if (distinct_ && !addDistinct(state, value)) {
    SQLTerm::release(value);
    return;
  }
  ++state.count;
  switch (kind()) {
    case kSum:
    case kAvg:
      if (accumulateSum(state, value)) break;
      settleSum(state);
      if (kind() == kAvg) {
        // The operands stay held, should their sum pass the range: their
        // doubles go on then.
        SQLConst* sum = SQLConst::shared(state.accumulator);
        value->addRef();
        state.accumulator = addToSum(state.accumulator, value);
        const bool passed = state.accumulator == nullptr && peekValueFault().code == valuefault::kNumericOverflow;
        if (passed) {
          clearValueFault();
          averageInDoubles(state, sum->asDouble(), value->asDouble());
        }
        SQLConst::drop(sum, value);
        if (passed) break;
      } else {
        state.accumulator = addToSum(state.accumulator, value);
      }
      if (state.accumulator == nullptr) state.overflowed = true;
      break;
    case kMin:
    case kMax: {
      const int c = state.accumulator->compare(value);
      if ((kind() == kMin && c > 0) || (kind() == kMax && c < 0)) {
        SQLTerm::release(state.accumulator);
        state.accumulator = value;
      } else {
        SQLTerm::release(value);
      }
      break;
    }
    default:
      SQLTerm::release(value);
      break;
  }
}

// Adds value to a sum kept as a number (consuming value): an INTEGER to an
// INTEGER sum, an INTEGER or NUMERIC to a NUMERIC sum, exactly as the
// constants' own addition would. False (value untouched) for any other pair.
bool SQLSetFunc::accumulateSum(Accumulation& state, SQLConst* value) {
  using Pending = Accumulation::Pending;
  const bool intValue = value->asIntConst() != nullptr;
  if (intValue && (state.pending == Pending::kInteger ||
                   (state.pending == Pending::kNone && state.accumulator->asIntConst() != nullptr))) {
    addToIntegerSum(state, value->asInt());
    SQLTerm::release(value);
    return true;
  }
  const bool numericSum = state.pending == Pending::kNumeric ||
                          (state.pending == Pending::kNone && state.accumulator->asNumConst() != nullptr);
  if (!numericSum || (!intValue && value->asNumConst() == nullptr)) return false;
  // NUMERIC + NUMERIC or NUMERIC + INTEGER: the sum keeps the left
  // operand's decimals, the default ones; a value or sum beyond 64 bits
  // takes the constants' path, which reports the overflow.
  const int d = FixedPoint::defaultDecimals();
  const FixedPoint addend = intValue ? FixedPoint::fromInt(value->asInt(), d) : value->asNumConst()->toFixedPoint();
  if (addend.overflowed()) return false;
  FixedPoint sum = state.pending == Pending::kNumeric ? state.numSum : state.accumulator->asNumConst()->toFixedPoint();
  if (sum.overflowed()) return false;
  const FixedPoint before = sum;
  sum.add(addend);
  if (sum.overflowed() && averageInDoubles(state, before.toDouble(), value->asDouble())) {
    SQLTerm::release(value);
    return true;
  }
  if (sum.overflowed()) {
    SQLTerm::release(value);
    state.releaseSum();
    state.accumulator = SQLNumConst::fromFixedPoint(sum, 0);  // null with the overflow fault
    state.overflowed = true;
    return true;
  }
  SQLTerm::release(value);
  state.numSum = sum;
  state.pending = Pending::kNumeric;
  return true;
}

void SQLSetFunc::addToIntegerSum(Accumulation& state, int32_t value) {
  using Pending = Accumulation::Pending;
  // Both INTEGER: the sum is kept as a number until it is read or leaves
  // the 32-bit range, where it continues as an exact NUMERIC.
  const int64_t sum =
      (state.pending == Pending::kInteger ? state.intSum : int64_t{state.accumulator->asInt()}) + int64_t{value};
  if (sum < INT32_MIN || sum > INT32_MAX) {
    state.releaseSum();
    state.accumulator = SQLNumConst::fromFixedPoint(FixedPoint::fromInt(sum, 0), 0);
  } else {
    state.intSum = sum;
    state.pending = Pending::kInteger;
  }
}

bool SQLSetFunc::accumulateInteger(Accumulation& state, int32_t value) {
  using Pending = Accumulation::Pending;
  if (distinct_ || (kind() != kSum && kind() != kAvg) || state.count < 0) return false;
  if (state.overflowed) return true;  // the value changes nothing
  if (state.accumulator == nullptr) return false;
  if (state.pending == Pending::kInteger || (state.pending == Pending::kNone && state.accumulator->asIntConst() != nullptr)) {
    ++state.count;
    addToIntegerSum(state, value);
    return true;
  }
  // A NUMERIC sum adds the INTEGER as a number at the default decimals.
  return accumulateNumber(state, FixedPoint::fromInt(value, FixedPoint::defaultDecimals()));
}

bool SQLSetFunc::countKept(Accumulation& state) {
  if ((kind() != kMin && kind() != kMax) || state.accumulator == nullptr || state.count < 0) return false;
  ++state.count;
  return true;
}

bool SQLSetFunc::accumulateNumber(Accumulation& state, const FixedPoint& number) {
  using Pending = Accumulation::Pending;
  if (distinct_ || (kind() != kSum && kind() != kAvg) || state.count < 0) return false;
  if (state.overflowed) return true;  // the value changes nothing
  if (state.inDoubles) {
    ++state.count;
    state.addDouble(number.toDouble());
    return true;
  }
  if (state.accumulator == nullptr) return false;
  const bool numericSum = state.pending == Pending::kNumeric ||
                          (state.pending == Pending::kNone && state.accumulator->asNumConst() != nullptr);
  if (!numericSum) return false;
  FixedPoint sum = state.pending == Pending::kNumeric ? state.numSum : state.accumulator->asNumConst()->toFixedPoint();
  if (sum.overflowed()) return false;
  ++state.count;
  const FixedPoint before = sum;
  sum.add(number);
  if (sum.overflowed() && averageInDoubles(state, before.toDouble(), number.toDouble())) return true;
  if (sum.overflowed()) {
    state.releaseSum();
    state.accumulator = SQLNumConst::fromFixedPoint(sum, 0);  // null with the overflow fault
    state.overflowed = true;
    return true;
  }
  state.numSum = sum;
  state.pending = Pending::kNumeric;
  return true;
}

void SQLSetFunc::tallyValue(Tally& tally, SQLConst* value) const {
  if (tally.count < 0) tally.count = 0;
  // As accumulate: a NULL, or a family's empty value, counts for COUNT(*)
  // alone.
  if ((value != nullptr && value->isEmpty() == 0) || isCountStar()) ++tally.count;
  SQLTerm::release(value);
}

void SQLSetFunc::tallyRows(Tally& tally, int64_t rows) const {
  if (tally.count < 0) tally.count = 0;
  tally.count = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{tally.count} + rows));
}

bool SQLSetFunc::tallyInteger(Tally& tally, int32_t value) const {
  if (tally.count <= 0) {
    // The first value: the sum starts as it.
    tally.count = 1;
    tally.sum = value;
    return true;
  }
  const int64_t sum = int64_t{tally.sum} + int64_t{value};
  if (sum < INT32_MIN || sum > INT32_MAX) return false;
  tally.sum = static_cast<int32_t>(sum);
  ++tally.count;
  return true;
}

SQLSetFunc::Accumulation SQLSetFunc::stateOf(const Tally& tally) const {
  Accumulation state;
  state.count = tally.count;
  if (kind() == kCount || tally.count <= 0) return state;
  // A pending INTEGER sum, whose stale accumulator is a shared constant.
  state.accumulator = SQLIntConst::fromInt(0);
  if (state.accumulator == nullptr) {
    state.accumulator = SQLIntConst::fromInt(tally.sum);
    return state;
  }
  state.intSum = tally.sum;
  state.pending = Accumulation::Pending::kInteger;
  return state;
}

bool SQLSetFunc::countValue(Accumulation& state) {
  if (kind() != kCount || distinct_ || argument_ == nullptr) return false;
  if (state.count < 0) state.count = 0;
  ++state.count;
  return true;
}

bool SQLSetFunc::countRows(Accumulation& state, int64_t rows) {
  if (kind() != kCount || distinct_ || rows < 0) return false;
  if (state.count < 0) state.count = 0;
  state.count = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{state.count} + rows));
  return true;
}

void SQLSetFunc::settleSum(Accumulation& state) {
  using Pending = Accumulation::Pending;
  if (state.pending == Pending::kNone) return;
  // The sum is made before the state lets it go (it shares its place with
  // the double sum, which releaseSum clears).
  SQLConst* sum = state.pending == Pending::kInteger
                      ? static_cast<SQLConst*>(SQLIntConst::fromInt(static_cast<int32_t>(state.intSum)))
                      : SQLNumConst::fromFixedPoint(state.numSum, 0);
  state.releaseSum();
  state.accumulator = sum;
}

bool SQLSetFunc::integerResult(int32_t* value) const {
  if (kind() == kCount) {
    *value = state_.count < 0 ? 0 : state_.count;
    return true;
  }
  if (kind() != kSum || state_.overflowed || state_.inDoubles || state_.pending != Accumulation::Pending::kInteger)
    return false;
  *value = static_cast<int32_t>(state_.intSum);
  return true;
}

SQLConst* SQLSetFunc::result() {
  if (kind() == kCount) return SQLIntConst::fromInt(state_.count < 0 ? 0 : state_.count);
  settleSum();
  if (state_.overflowed) {
    faultNumericOverflow();
    return nullptr;
  }
  if (state_.inDoubles) return SQLFloatConst::fromResult(state_.doubleMean());
  if (state_.accumulator == nullptr) return emptyResult();
  state_.accumulator->addRef();
  if (kind() != kAvg) return state_.accumulator;
  SQLConst* sum = state_.accumulator;
  // AVG is a FLOAT: an INTEGER sum (also one widened past the INTEGER
  // range) is divided as a FLOAT, so the mean keeps its fraction instead of
  // being cut toward zero.
  if (sum->asIntConst() != nullptr || (sum->asNumConst() != nullptr && integerArgument())) {
    SQLConst* f = SQLFloatConst::fromDouble(sum->asDouble());
    SQLTerm::release(sum);
    sum = f;
    if (sum == nullptr) return nullptr;
  }
  sum->addRef();
  SQLConst* mean = sum->divide(SQLIntConst::fromInt(state_.count));
  if (mean == nullptr && peekValueFault().code == valuefault::kNumericOverflow) {
    // A NUMERIC sum beyond its arithmetic (one value of a column wider
    // than it): the mean of its written value.
    clearValueFault();
    mean = SQLFloatConst::fromResult(sum->asDouble() / state_.count);
  }
  SQLTerm::release(sum);
  return mean;
}

SQLConst* SQLSetFunc::emptyResult() {
  // A text's NULL is the empty text (a memo's too), a binary's the empty
  // binary and a DATE's the DATE without a day: no NULL constant equals
  // them in a comparison, IN or a set operation, so those families get
  // their own. Every other type's NULL is a NULL constant, which the
  // INTEGER NULL equals.
  SQLType* t = type();
  if (t != nullptr && t->isCharacterClass()) return SQLConst::shared(SQLCharConst::empty());
  SQLConst* null = SQLNullConst::nullOf(t);
  if (null != nullptr && null->asNullConst() == nullptr) return null;
  SQLTerm::release(null);
  return SQLConst::shared(SQLIntConst::nullValue());
}

bool SQLSetFunc::integerArgument() {
  SQLType* t = argument_ != nullptr ? argument_->type() : nullptr;
  return t != nullptr && (t->code() == SQLType::kInteger || t->code() == SQLType::kSmallInt ||
                          t->code() == SQLType::kTinyInt);
}

SQLConst* SQLSetFunc::evaluate() {
  switch (flags_ & kModeMask) {
    case kPassThrough:
      return argument_ != nullptr ? argument_->evaluate() : nullptr;
    case kAccumulate:
      if (groupContext_ != nullptr) {
        accumulate(argument_ != nullptr ? groupContext_->groupValue(resultIndex_) : nullptr);
      }
      return nullptr;
    default: {
      SQLConst* r = result();
      if ((flags_ & kStoreFlag) != 0 && groupContext_ != nullptr && r != nullptr) {
        r->addRef();
        groupContext_->storeGroupValue(resultIndex_, r);
      }
      return r;
    }
  }
}

void SQLSetFunc::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  SQLFunc::collectTables(tables, marks, flag);
  settleSum();
  if (state_.accumulator != nullptr) state_.accumulator->collectTables(tables, marks, flag);
}

void SQLSetFunc::reset() {
  SQLFunc::reset();
  settleSum();
  if (state_.accumulator != nullptr) state_.accumulator->reset();
}

int setFuncPhase(SQLTerms* list, int32_t phase) {
  if (list == nullptr) return 1;
  for (uint32_t i = 0; i < list->count(); ++i) {
    SQLTerm* entry = list->at(i);
    SQLExpr* e = entry != nullptr ? entry->asExpr() : nullptr;
    if (e == nullptr) break;
    SQLSetFunc* f = e->asSetFunc();
    if (f == nullptr) continue;
    switch (phase) {
      case SQLSetFunc::kStart: f->start(); break;
      case SQLSetFunc::kStartGroup: f->startGroup(); break;
      case SQLSetFunc::kFinish: f->finish(); break;
      case SQLSetFunc::kStoreResults: f->setStoreResults(); break;
      default: break;
    }
  }
  return 1;
}

int SQLSetFunc::checkArgTypes(int32_t i, SQLExpr* argument, int32_t /*count*/) {
  if (i != 0) return 0;
  if (argument == nullptr) return 1;
  if (kind() != kSum && kind() != kAvg) return 1;
  return SQLType::numeric15_4()->hasClass(argument->type());
}

SQLExpr* SQLSetFunc::build(SQLTerms* arguments) {
  SQLExpr* node = nullptr;
  if (arguments != nullptr && arguments->count() == 1) {
    SQLExpr* argument = arguments->at(0) != nullptr ? arguments->at(0)->asExpr() : nullptr;
    if (argument != nullptr) argument->addRef();
    node = new SQLSetFunc(kind(), argument, distinct_);
  }
  SQLTerm::release(arguments);
  return node;
}

int SQLSetFunc::registerAggregates(SQLTerm* query) {
  SQLStatement* statement = query != nullptr ? query->asStatement() : nullptr;
  if (statement != nullptr) statement->addAggregate(static_cast<SQLExpr*>(addRef()), 0);
  return 1;
}

SQLExpr* SQLSetFunc::bind(SQLTerms* /*variables*/, SQLTerms* /*tables*/, int /*flag*/) {
  addRef();
  return this;
}

int SQLSetFunc::compare(SQLExpr* other) {
  SQLSetFunc* s = other != nullptr ? other->asSetFunc() : nullptr;
  if (s == nullptr) return SQLFunc::compare(other);
  if (kind() != s->kind()) return kind() - s->kind();
  if (distinct_ != s->distinct_) return distinct_ ? 1 : -1;
  if (argument_ == nullptr || s->argument_ == nullptr) {
    return (argument_ == nullptr ? 0 : 1) - (s->argument_ == nullptr ? 0 : 1);
  }
  return argument_->compare(s->argument_);
}

int SQLSetFunc::toSQL(String& out) {
  static const char* const kNames[] = {"count", "sum", "avg", "min", "max"};
  const int32_t k = kind() - kCount;
  out.append(k >= 0 && k < 5 ? kNames[k] : "???");
  out.appendChar('(');
  if (distinct_) out.append("DISTINCT ");
  if (argument_ == nullptr) {
    out.appendChar('*');
  } else if (argument_->toSQL(out) == 0) {
    return 0;
  }
  out.appendChar(')');
  return 1;
}

}  // namespace lomasql
