// Comparisons: truth for the current row, canonical order, normal form
// (NOT folded into the operator, a lone column on the left, constants
// folded, row values split), orientation to a table and the one-value index
// range of an equality. The AND merge table and the OR-to-IN rewrite are in
// comparison_merge.cpp.
#include "sql_engine/sql/expr/comparison.h"

#include <cstring>
#include <string_view>
#include <typeinfo>

#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/date_const.h"
#include "sql_engine/foundation/values/int_const.h"
#include "sql_engine/foundation/values/null_const.h"
#include "sql_engine/foundation/values/num_const.h"
#include "sql_engine/foundation/values/sql_const.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/expr/placeholder.h"
#include "sql_engine/sql/expr/range_bound.h"
#include "sql_engine/sql/expr/row_value.h"
#include "sql_engine/sql/expr/scaled_number.h"
#include "sql_engine/sql/expr/sql_column.h"
#include "sql_engine/sql/store/sql_dbf_file.h"

namespace lomasql {

namespace {

// The number of an INTEGER constant whose text is the engine's own "%d"
// form of it (no sign but a leading '-', no leading zeros, no "-0"): the
// text an integer point search writes for the number is then the same.
bool wholeAsWritten(SQLConst* value, int32_t* whole) {
  if (value == nullptr || typeid(*value) != typeid(SQLIntConst)) return false;
  const char* text = value->text();
  const bool negative = text[0] == '-';
  const char* digits = text + (negative ? 1 : 0);
  int64_t v = 0;
  size_t n = 0;
  for (; digits[n] >= '0' && digits[n] <= '9'; ++n) {
    if (n == 10) return false;
    v = v * 10 + (digits[n] - '0');
  }
  if (n == 0 || digits[n] != 0 || (digits[0] == '0' && (n > 1 || negative))) return false;
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *whole = static_cast<int32_t>(v);
  return true;
}


struct OpInfo {
  const char* name;
  int32_t mirror;
  int32_t negation;
};
constexpr OpInfo kOps[] = {
    {"=", cmpop::kEq, cmpop::kNe}, {"<", cmpop::kGt, cmpop::kGe}, {"<=", cmpop::kGe, cmpop::kGt},
    {">", cmpop::kLt, cmpop::kLe}, {">=", cmpop::kLe, cmpop::kLt}, {"<>", cmpop::kNe, cmpop::kEq},
    {"LIKE", -1, -1},
};

bool known(int32_t op) { return op >= 0 && op <= cmpop::kLike; }

bool oneSided(int32_t op) { return op == cmpop::kLt || op == cmpop::kLe || op == cmpop::kGt || op == cmpop::kGe; }

int orderOperands(SQLExpr* a, SQLExpr* b) {
  if (a != nullptr && b != nullptr) return a->compare(b);
  if (a == nullptr && b == nullptr) return 0;
  return a == nullptr ? -1 : 1;
}

bool sameOperand(SQLExpr* a, SQLExpr* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->equals(b) != 0;
}

}  // namespace

const char* comparisonOpName(int32_t op) { return known(op) ? kOps[op].name : "??"; }

int32_t SQLComparison::mirroredOp(int32_t op) { return known(op) ? kOps[op].mirror : -1; }
int32_t SQLComparison::negatedOp(int32_t op) { return known(op) ? kOps[op].negation : -1; }

bool SQLComparison::holds(int32_t op, int r) {
  switch (op) {
    case cmpop::kEq: return r == 0;
    case cmpop::kLt: return r < 0;
    case cmpop::kLe: return r <= 0;
    case cmpop::kGt: return r > 0;
    case cmpop::kGe: return r >= 0;
    case cmpop::kNe: return r != 0;
    default: return false;
  }
}

SQLConst* foldableConst(SQLExpr* e) {
  SQLConst* c = e != nullptr ? e->asConst() : nullptr;
  return c != nullptr && c->asPlaceHolder() == nullptr ? c : nullptr;
}

int independentOf(SQLExpr* e, SQLTerm* table) {
  if (e == nullptr) return 1;
  auto* only = new SQLTerms(keepObjects, 1);
  only->append(table);
  const int r = e->dependsOnly(only, 1);
  SQLTerm::release(only);
  return r;
}

SQLColumn* indexedBaseColumn(SQLExpr* e) {
  SQLExpr* base = e != nullptr ? e->baseColumn() : nullptr;
  SQLColumn* column = base != nullptr ? base->asColumn() : nullptr;
  if (column == nullptr || !column->isIndexed() || column->table() == nullptr) return nullptr;
  return column;
}

int conditionIndexesTable(SQLCondition* c, SQLTerm* table) {
  SQLColumn* column = c->indexColumn();
  return column != nullptr && column->table() == table ? 1 : 0;
}

int conditionOfferToTable(SQLCondition* c, SQLRangeTarget* target) {
  SQLColumn* column = c->indexColumn();
  if (column == nullptr || column->table() != target->searchedTable()) return 1;
  return target->tableAccepts(column);
}

SQLComparison::~SQLComparison() {
  scaledRight_.clear();
  SQLTerm::release(left_);
  SQLTerm::release(right_);
}

void SQLComparison::relocate() {
  SQLCondition::relocate();
  Heap::hpRelocate(&left_);
  Heap::hpRelocate(&right_);
  scaledRight_.relocate();
}

void SQLComparison::swapOperands(int32_t newOp) {
  SQLExpr* t = left_;
  left_ = right_;
  right_ = t;
  op_ = newOp;
}

// The NOT mark counts: LIKE keeps it after normalisation, and a condition
// on the enclosing row shares one cell with every equal one, so x LIKE p
// and x NOT LIKE p must not be taken for each other.
int SQLComparison::equals(SQLTerm* other) {
  SQLCondition* c = conditionOf(other);
  SQLComparison* o = c != nullptr ? c->asComparison() : nullptr;
  if (o == nullptr || o->negated() != negated()) return 0;
  return sameOperand(left_, o->left_) && op_ == o->op_ && sameOperand(right_, o->right_) ? 1 : 0;
}

int SQLComparison::compare(SQLExpr* other) {
  const int byKind = SQLCondition::compare(other);
  if (byKind != 0) return byKind;
  SQLComparison* o = other->asCondition()->asComparison();
  if (o == nullptr) return 0;
  int r = orderOperands(left_, o->left_);
  if (r != 0) return r;
  if (op_ != o->op_) return op_ - o->op_;
  r = orderOperands(right_, o->right_);
  return r != 0 ? r : negated() - o->negated();
}

int SQLComparison::toSQL(String& out) {
  if (negated() != 0) out.append("NOT ");
  // A text read back (a view's file) keeps a test for an untyped NULL as
  // IS NULL: x = NULL reads back only where x has a type, and a view's
  // column over a bare NULL has none (a typed NULL prints with its type,
  // but an INTERVAL has no name to cast to).
  SQLType* nullType = right_ != nullptr && right_->asNullConst() != nullptr ? right_->type() : nullptr;
  if (isStoredText() != 0 && right_ != nullptr && right_->asNullConst() != nullptr &&
      (nullType == nullptr || nullType->code() == SQLType::kInterval) && (op_ == cmpop::kEq || op_ == cmpop::kNe)) {
    // A NULL tested for NULL (a function of a NULL folded) needs a type.
    SQLNullConst* null = left_ != nullptr ? left_->asNullConst() : nullptr;
    if (null != nullptr && null->type() == nullptr) {
      out.append("CAST(NULL AS INTEGER)");
    } else if (left_ != nullptr && left_->toSQL(out) == 0) {
      return 0;
    }
    out.append(op_ == cmpop::kEq ? " IS NULL" : " IS NOT NULL");
    return 1;
  }
  if (left_ != nullptr && left_->toSQL(out) == 0) return 0;
  out.appendChar(' ');
  out.append(opName());
  out.appendChar(' ');
  return right_ == nullptr || right_->toSQL(out) != 0 ? 1 : 0;
}

SQLExpr* SQLComparison::bind(SQLTerms* variables, SQLTerms* tables, int flag) {
  SQLExpr* l = left_ != nullptr ? left_->bind(variables, tables, flag) : nullptr;
  SQLExpr* r = right_ != nullptr ? right_->bind(variables, tables, flag) : nullptr;
  auto* c = new SQLComparison(l, op_, r, outerJoin());
  c->setNegated(negated());
  return c;
}

int SQLComparison::prepare() {
  if (left_ != nullptr && left_->prepare() == 0) return 0;
  return right_ == nullptr || right_->prepare() != 0 ? 1 : 0;
}

int SQLComparison::refersTo(SQLTerm* term) {
  return (left_ != nullptr && left_->refersTo(term) != 0) || (right_ != nullptr && right_->refersTo(term) != 0) ? 1
                                                                                                             : 0;
}

int SQLComparison::totalCount() {
  return (left_ != nullptr ? left_->totalCount() : 0) + (right_ != nullptr ? right_->totalCount() : 0);
}

void SQLComparison::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  if (left_ != nullptr) left_->collectTables(tables, marks, flag);
  if (right_ != nullptr) right_->collectTables(tables, marks, flag);
}

void SQLComparison::reset() {
  if (left_ != nullptr) left_->reset();
  if (right_ != nullptr) right_->reset();
}

int SQLComparison::containsAggregate() {
  return (left_ != nullptr && left_->containsAggregate() != 0) ||
                 (right_ != nullptr && right_->containsAggregate() != 0)
             ? 1
             : 0;
}

int SQLComparison::registerAggregates(SQLTerm* query) {
  if (left_ != nullptr && left_->registerAggregates(query) == 0) return 0;
  return right_ == nullptr || right_->registerAggregates(query) != 0 ? 1 : 0;
}

int SQLComparison::dependsOnly(SQLTerms* tables, int mode) {
  if (left_ != nullptr && left_->dependsOnly(tables, mode) == 0) return 0;
  return right_ == nullptr || right_->dependsOnly(tables, mode) != 0 ? 1 : 0;
}

int SQLComparison::rebind(SQLTerms* tables, SQLTable* newTable) {
  if (left_ != nullptr) left_->rebind(tables, newTable);
  if (right_ != nullptr) right_->rebind(tables, newTable);
  return 1;
}

int SQLComparison::usesTable(SQLTable* table) {
  return (left_ != nullptr && left_->usesTable(table) != 0) || (right_ != nullptr && right_->usesTable(table) != 0)
             ? 1
             : 0;
}

namespace {

// The three-way order of two whole numbers.
int orderOf(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

int SQLComparison::test(int32_t mode) {
  if (skippedByMode(mode)) return 1;
  if (left_ == nullptr || right_ == nullptr) return 0;
  // A number column of the current record is compared from its stored
  // text, without a constant made and dropped for every row: as whole
  // numbers (at the NUMERIC decimals for a decimal field) when both sides
  // are exact there, else a decimal field through the text's FixedPoint. A
  // text that is no number reads as NULL and takes the general way.
  SQLColumn* column = left_->asColumn();
  const StoredFieldPlace* place = nullptr;
  const uint8_t* record = column != nullptr ? column->storedRecord(&place) : nullptr;
  SQLConst* b = nullptr;  // the right value, once evaluated
  if (record != nullptr) {
    int32_t whole = 0;
    const bool decimal = place->type == 'N' && place->decimals != 0;
    const std::string_view stored = decimal ? SQLDBFFile::trimmedField(record, *place) : std::string_view();
    // An INTEGER field is read from its bytes (integerFieldValue of the
    // trimmed text, in one pass).
    if (decimal && !stored.empty() && stored.size() < FixedPoint::kTextBytes) {
      const int decimals = FixedPoint::defaultDecimals();
      int64_t mine = 0;
      const bool scaled = scaledNumericText(stored, decimals, &mine);  // implies a number
      int64_t theirs = 0;
      if (scaled) {
        // A literal or a bound number is read where it is: no reference
        // taken and dropped for every row.
        if (scaledRight_.valueOf(valueInPlace(right_), decimals, &theirs)) {
          return (holds(op_, orderOf(mine, theirs)) ? 1 : 0) ^ negated();
        }
      }
      // A NUL inside the field (a damaged file) would cut the copied text
      // short and make a number of its first digits; such a field reads as
      // no value, so it takes the general way.
      char number[FixedPoint::kTextBytes];
      std::memcpy(number, stored.data(), stored.size());
      number[stored.size()] = '\0';
      if (scaled || (std::strlen(number) == stored.size() && SQLNumConst::isNumLiteral(number))) {
        b = right_->evaluate();
        if (b == nullptr) return 0;
        const int order = scaled && b->asNullConst() == nullptr && scaledRight_.valueOf(b, decimals, &theirs)
                              ? orderOf(mine, theirs)
                              : SQLNumConst::compareText(number, b);
        SQLTerm::release(b);
        return (holds(op_, order) ? 1 : 0) ^ negated();
      }
    } else if (place->type == 'D') {
      // A DATE field against a DATE: the order of their day numbers, the
      // literal's or bound value's read once, without a constant made for
      // the field and its digits printed and read again on every row.
      int64_t mine = 0, theirs = 0;
      if (SQLDBFFile::recordFieldDayNumber(record, *place, &mine)) {
        if (scaledRight_.dayNumberOf(valueInPlace(right_), &theirs)) {
          return (holds(op_, orderOf(mine, theirs)) ? 1 : 0) ^ negated();
        }
        b = right_->evaluate();
        if (b == nullptr) return 0;
        SQLDateConst* date = b->asNullConst() == nullptr ? b->asDateConst() : nullptr;
        if (date != nullptr) {
          const int order = orderOf(mine, date->dayNumber());
          SQLTerm::release(b);
          return (holds(op_, order) ? 1 : 0) ^ negated();
        }
      }
    } else if (SQLDBFFile::recordFieldInteger(record, *place, &whole)) {
      // An INTEGER against an INTEGER: the order of the two numbers. A
      // stored INTEGER field on the right (the column of a join) is read in
      // place too.
      SQLColumn* other = right_->asColumn();
      int32_t theirs = 0;
      if (other != nullptr && other->storedInteger(&theirs)) return (holds(op_, orderOf(whole, theirs)) ? 1 : 0) ^ negated();
      // A literal or a bound INTEGER is read where it is, as for a decimal
      // field above.
      SQLConst* known = valueInPlace(right_);
      if (known != nullptr && known->asIntConst() != nullptr) {
        return (holds(op_, orderOf(whole, known->asInt())) ? 1 : 0) ^ negated();
      }
      b = right_->evaluate();
      if (b == nullptr) return 0;
      if (b->asIntConst() != nullptr) {
        const int order = orderOf(whole, b->asInt());
        SQLTerm::release(b);
        return (holds(op_, order) ? 1 : 0) ^ negated();
      }
    }
  }
  // A column of a row a view or a query in FROM made is compared where the
  // row holds its value, without a reference taken and dropped every row.
  SQLConst* heldLeft = column != nullptr ? column->valueInRow() : nullptr;
  SQLColumn* rightColumn = b == nullptr ? right_->asColumn() : nullptr;
  SQLConst* heldRight = rightColumn != nullptr ? rightColumn->valueInRow() : nullptr;
  SQLConst* a = heldLeft != nullptr ? heldLeft : left_->evaluate();
  if (a != nullptr && b == nullptr) b = heldRight != nullptr ? heldRight : right_->evaluate();
  const auto drop = [&] {
    if (a != heldLeft) SQLTerm::release(a);
    if (b != heldRight) SQLTerm::release(b);
  };
  if (a == nullptr || b == nullptr) {
    drop();
    return 0;
  }
  const bool truth = holds(op_, a->compare(b));
  drop();
  return (truth ? 1 : 0) ^ negated();
}

int SQLComparison::selectivity(SQLCondition* other) {
  SQLComparison* o = other != nullptr ? other->asComparison() : nullptr;
  SQLExpr* base = left_ != nullptr ? left_->baseColumn() : nullptr;
  SQLColumn* column = base != nullptr ? base->asColumn() : nullptr;
  if (o != nullptr && column != nullptr && o->left_ != nullptr) {
    SQLExpr* otherBase = o->left_->baseColumn();
    SQLColumn* otherColumn = otherBase != nullptr ? otherBase->asColumn() : nullptr;
    if (otherColumn == nullptr) return 1;
    // A point or a prefix before a range open at one end, which may hold
    // most of the table.
    if (oneSided(op_) != oneSided(o->op_)) return oneSided(op_) ? -1 : 1;
    // The stronger key first: record number, primary key, unique, indexed.
    return (column->flags() & 0x0F) - (otherColumn->flags() & 0x0F);
  }
  return SQLCondition::selectivity(other);
}

SQLColumn* SQLComparison::indexColumn() {
  if (negated() != 0 || left_ == nullptr || right_ == nullptr || op_ != cmpop::kEq) return nullptr;
  SQLColumn* column = indexedBaseColumn(left_);
  if (column == nullptr || independentOf(right_, column->table()) == 0) return nullptr;
  return column;
}

SQLColumn* SQLComparison::rangeColumn() {
  if (negated() != 0 || !oneSided(op_) || left_ == nullptr || right_ == nullptr || right_->asConst() == nullptr ||
      asQuantified() != nullptr) {
    return nullptr;
  }
  SQLColumn* column = indexedBaseColumn(left_);
  SQLType* type = column != nullptr ? column->type() : nullptr;
  if (type == nullptr || !(type->isNumericClass() || type->isDateTimeClass())) return nullptr;
  return column;
}

int SQLComparison::indexesTable(SQLTerm* table) {
  SQLColumn* range = rangeColumn();
  return range != nullptr ? (range->table() == table ? 1 : 0) : conditionIndexesTable(this, table);
}

int SQLComparison::offerToTable(SQLRangeTarget* target) {
  SQLColumn* range = rangeColumn();
  if (range == nullptr) return conditionOfferToTable(this, target);
  return range->table() == target->searchedTable() ? target->tableAccepts(range) : 1;
}

int SQLComparison::orientToTable(SQLTerm* table) {
  auto tableOf = [](SQLExpr* e) -> SQLTerm* {
    SQLExpr* base = e != nullptr ? e->baseColumn() : nullptr;
    SQLColumn* column = base != nullptr ? base->asColumn() : nullptr;
    return column != nullptr ? column->table() : nullptr;
  };
  if (tableOf(left_) == table) return 1;
  if (tableOf(right_) == table && mirroredOp(op_) >= 0) swapOperands(mirroredOp(op_));
  return 1;
}

SQLCondition* SQLComparison::normalize(int negate) {
  const int e = negated() ^ negate;
  SQLTuple* leftRow = left_ != nullptr ? left_->asTuple() : nullptr;
  SQLTuple* rightRow = right_ != nullptr ? right_->asTuple() : nullptr;
  if (leftRow != nullptr && rightRow != nullptr) {
    // Item by item; = joins by AND, <> by OR (the other way round under NOT).
    const bool conjoin = (op_ == cmpop::kEq && e == 0) || (op_ == cmpop::kNe && e != 0);
    const int32_t n = leftRow->argCount() < rightRow->argCount() ? leftRow->argCount() : rightRow->argCount();
    SQLCondition* result = nullptr;
    for (int32_t i = 0; i < n; ++i) {
      auto* item = new SQLComparison(ref(leftRow->arg(i)), op_, ref(rightRow->arg(i)), outerJoin());
      SQLCondition* part = item->normalize(e);
      SQLTerm::release(item);
      if (result == nullptr) {
        result = part;
      } else if (conjoin) {
        result = new SQLConjunction(result, part);
      } else {
        result = new SQLDisjunction(result, part);
      }
    }
    return result;
  }
  if (left_ != nullptr && right_ != nullptr) {
    SQLExpr* rightBase = right_->baseColumn();
    if (rightBase != nullptr && left_->baseColumn() == nullptr && mirroredOp(op_) >= 0) {
      auto* turned = new SQLComparison(ref(right_), mirroredOp(op_), ref(left_), outerJoin());
      SQLCondition* result = turned->normalize(e);
      SQLTerm::release(turned);
      return result;
    }
    if (foldableConst(left_) != nullptr && foldableConst(right_) != nullptr) {
      return new SQLFalse(test(ojmode::kAll) ^ negate, outerJoin());
    }
  }
  if (e != 0 && negatedOp(op_) >= 0) return new SQLComparison(ref(left_), negatedOp(op_), ref(right_), outerJoin());
  if (negate != 0) {
    auto* copy = new SQLComparison(ref(left_), op_, ref(right_), outerJoin());
    copy->setNegated(e);
    return copy;
  }
  addRef();
  return this;
}

int SQLComparison::addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) {
  if (skippedByMode(ojMode) || left_ == nullptr || right_ == nullptr) return 0;
  if (SQLColumn* range = rangeColumn()) {
    // The search reads the closed range; the row test applies an exclusive bound.
    const bool low = op_ == cmpop::kGt || op_ == cmpop::kGe;
    const RangeBound bound = rangeBound(right_->evaluate(), range, low);
    if (!bound.searchable) return target->addEveryRecord(rangeMode);
    return target->addWideRange(range, low ? bound.key : nullptr, low ? nullptr : bound.key, rangeMode);
  }
  if (op_ != cmpop::kEq) return 0;
  SQLExpr* base = left_->baseColumn();
  SQLColumn* column = base != nullptr ? base->asColumn() : nullptr;
  if (column == nullptr) return 0;
  // A stored INTEGER field on the right (the column a join searches by)
  // gives its number in place.
  SQLColumn* other = right_->asColumn();
  int32_t whole = 0;
  if (other != nullptr && other->storedInteger(&whole)) return target->addIntegerPoint(column, whole, rangeMode);
  // So does an INTEGER written as the engine writes numbers (what setInt
  // binds), read in place: the search makes its key text once, from the
  // number, with no reference taken. Another spelling ('+007') keeps its own
  // text, which a character key compares as written.
  if (wholeAsWritten(valueInPlace(right_), &whole)) return target->addIntegerPoint(column, whole, rangeMode);
  // A right side without a value searches the whole index: still a
  // superset of the qualifying rows, which the row test narrows.
  SQLConst* value = right_->evaluate();
  SQLConst* high = value != nullptr ? static_cast<SQLConst*>(value->addRef()) : nullptr;
  return target->addRange(column, value, high, rangeMode);
}

}  // namespace lomasql
