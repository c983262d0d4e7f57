// The set operations of two queries (see sql_bi_query.h).
#include "sql_engine/sql/exec/sql_bi_query.h"

#include <string>

#include "sql_engine/foundation/heap/heap.h"
#include "sql_engine/foundation/terms/sql_terms.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/foundation/values/sql_type.h"
#include "sql_engine/sql/exec/sql_result.h"
#include "sql_engine/sql/expr/sql_column.h"

namespace lomasql {

namespace {

SQLQuery* queryOf(SQLStatement* statement) { return statement != nullptr ? statement->asQuery() : nullptr; }

// The type must not be null here; callers test for null first.
bool isIntegerType(const SQLType* type) {
  const uint32_t code = type->code();
  return code == SQLType::kInteger || code == SQLType::kSmallInt || code == SQLType::kTinyInt;
}

// Of an earlier and a later operand's type of one column, the one that
// keeps decimals: FLOAT over NUMERIC over the integer types, the NUMERIC
// with more decimals; the later one when neither keeps more.
SQLType* keepingDecimals(SQLType* earlier, SQLType* later) {
  // With one type unknown, the other one decides, so the result is null just when both are.
  if (earlier == nullptr) return later;
  if (later == nullptr) return earlier;
  if (later->code() == SQLType::kFloat) return later;
  if (earlier->code() == SQLType::kFloat) return earlier;
  // An earlier NUMERIC with 4 decimals wins over an INTEGER or a NUMERIC with 2. At equal
  // decimals, or with a later type outside these kinds, the test fails and the later type stands.
  if (earlier->code() == SQLType::kNumeric &&
      (isIntegerType(later) || (later->code() == SQLType::kNumeric && earlier->scale() > later->scale()))) {
    return earlier;
  }
  return later;
}

// The type an operand gives a column. A nested set operation answers with its own combined type,
// so a chain such as (a UNION b) UNION c is followed down to its plain queries. A missing operand
// or select item gives null.
SQLType* operandType(SQLQuery* operand, int32_t position) {
  if (operand == nullptr) return nullptr;
  if (SQLBiQuery* set = operand->asBiQuery()) return set->columnType(position);
  SQLExpr* item = operand->selectItem(position);
  return item != nullptr ? item->type() : nullptr;
}

}  // namespace

// The base class keeps a distinct mark, the reverse of all: ALL gives 0, otherwise 1. Methods that
// build another SQLBiQuery from this one therefore pass isDistinct() == 0 ? 1 : 0 to get all back.
// The operands' references pass to this object, whose destructor releases them.
SQLBiQuery::SQLBiQuery(int32_t op, SQLQuery* left, int all, SQLQuery* right)
    : SQLQuery(all != 0 ? 0 : 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      op_(op),
      left_(left),
      right_(right) {
  // Needs both operands in place, since columnType asks the left one as well.
  buildSelectList();
}

SQLBiQuery::~SQLBiQuery() {
  SQLTerm::release(left_);
  SQLTerm::release(right_);
}

// Both operand pointers lie in this object and are handed over by address, so that they can be
// rewritten when the heap moves what they point to. A further heap pointer member would need the
// same line.
void SQLBiQuery::relocate() {
  SQLQuery::relocate();
  Heap::hpRelocate(&left_);
  Heap::hpRelocate(&right_);
}

const char* SQLBiQuery::opName(int32_t op) {
  switch (op) {
    case kUnion: return "UNION";
    case kIntersect: return "INTERSECT";
    case kMinus: return "MINUS";
    default: return "???";
  }
}

// Makes this query's own columns from the last operand's select list, taking its column names. An
// existing list is kept.
void SQLBiQuery::buildSelectList() {
  if (selectList() != nullptr || right_ == nullptr) return;
  SQLTerms* items = right_->selectList();
  if (items == nullptr) return;  // a SELECT * operand: selectItem/selectCount ask it
  auto* own = new SQLTerms(deleteObjects, items->count() + 1);
  for (uint32_t i = 0; i < items->count(); ++i) {
    SQLTerm* term = items->at(i);
    SQLExpr* item = term != nullptr ? term->asExpr() : nullptr;
    if (item == nullptr) break;
    SQLColumn* column = item->asColumn();
    // A skipped item still uses up its position: with a column, a non-column and a column, the own
    // list holds two columns made with positions 0 and 2. A column's place in the list can thus
    // differ from its position in the operands' rows.
    if (column == nullptr) continue;
    // Expressions over the column (an aggregate of the query this one
    // stands in FROM of) take its type when they are made.
    SQLType* type = columnType(static_cast<int32_t>(i));
    // The type belongs to an operand's item, so the new column needs a reference of its own.
    if (type != nullptr) type->addRef();
    own->append(new SQLColumn(this, column->name(), SQLColumn::kQualified, type, static_cast<int32_t>(i)));
  }
  setSelectList(own);
}

SQLType* SQLBiQuery::columnType(int32_t position) {
  SQLType* last = operandType(right_, position);
  // The left operand is consulted only when the last one's type is an integer. INTEGER after
  // NUMERIC gives NUMERIC where that counts as a numeric class; INTEGER after a character type
  // stays INTEGER, because keepingDecimals then returns the later type.
  if (last == nullptr || !isIntegerType(last)) return last;
  SQLType* widest = keepingDecimals(operandType(left_, position), last);
  return widest->isNumericClass() ? widest : last;
}

// Moves an ORDER BY held by the last operand up to the set operation, where it orders the combined
// rows. A last operand that is itself a set operation keeps its own. Returns 1 when a list was
// moved, otherwise 0.
int SQLBiQuery::takeOrderFromLastOperand() {
  if (right_ == nullptr || right_->asBiQuery() != nullptr || right_->orderBy() == nullptr) return 0;
  SQLTerms* order = right_->orderBy();
  // Taken before right_ gives up the list, so that the list outlives the handover.
  order->addRef();
  right_->setOrderBy(nullptr);
  setOrderBy(order);
  return 1;
}

// Returns 0 in every case, so callers can return its result directly. The operand's error comes
// first, then one already set here, and last the general -131 naming the operator.
int SQLBiQuery::failFrom(SQLQuery* operand) {
  if (operand != nullptr && operand->pendingError() != nullptr) {
    // A copy, because the operand still holds its own error object.
    setError(new SQLErr(*operand->pendingError()));
  } else if (pendingError() == nullptr) {
    setError(new SQLErr(-131, "set operation failed", opName(op_)));
  }
  return 0;
}

// ---- statement ----

int SQLBiQuery::prepare() {
  if (left_ == nullptr || right_ == nullptr) return failFrom(nullptr);
  // Everything except UNION ALL works on operands without duplicates, INTERSECT and MINUS even
  // when ALL was given. A nested UNION ALL is made distinct here too and passes this on to its own
  // operands when it is prepared, so this step has to come before the operands' prepare().
  if (isDistinct() != 0 || op_ != kUnion) {
    for (SQLQuery* operand : {left_, right_}) {
      if (operand->isDistinct() == 0 || operand->orderBy() != nullptr) {
        operand->setDistinct(1);
        operand->setOrderBy(nullptr);
        // The sort keys are built anew after both changes, as the distinct mark and the ORDER BY
        // have just changed.
        operand->buildSortKeys();
      }
    }
  }
  if (left_->prepare() == 0) return failFrom(left_);
  if (right_->prepare() == 0) return failFrom(right_);
  // Rows of different widths cannot be compared column for column.
  const int32_t leftWidth = left_->selectCount();
  const int32_t rightWidth = right_->selectCount();
  if (leftWidth != rightWidth) {
    const std::string detail = std::to_string(leftWidth) + " and " + std::to_string(rightWidth) + " columns";
    setError(new SQLErr(-131, "set operands differ in width,", detail.c_str()));
    return 0;
  }
  // The own columns (read by a query this one stands in FROM of) take the
  // operands' types when they are made; with the operands prepared, a
  // column an earlier operand gives decimals is of that type all the same.
  SQLTerms* own = selectList();
  for (uint32_t i = 0; own != nullptr && i < own->count(); ++i) {
    SQLColumn* column = own->at(i) != nullptr ? own->at(i)->asColumn() : nullptr;
    if (column == nullptr || column->type() == nullptr || !isIntegerType(column->type())) continue;
    SQLType* widest = columnType(column->index());
    // Replaces an integer type only by a non-integer one. With INTEGER on the right and NUMERIC
    // with 2 decimals on the left, the own column becomes NUMERIC and keeps the fraction.
    if (widest != nullptr && widest != column->type() && !isIntegerType(widest)) {
      column->setType(static_cast<SQLType*>(widest->addRef()));
    }
  }
  if (orderBy() != nullptr) {
    for (uint32_t i = 0; i < orderBy()->count(); ++i) {
      SQLOrder* item = orderBy()->at(i) != nullptr ? orderBy()->at(i)->asOrder() : nullptr;
      // Combined rows can be ordered only by one of their own columns, so an item needs a position
      // from 0 to rightWidth - 1. applyOrder relies on this check: it uses the items and their
      // positions without testing them again.
      if (item == nullptr || item->position() < 0 || item->position() >= rightWidth) {
        setError(new SQLErr(-152, "Invalid selection reference", nullptr));
        return 0;
      }
    }
  }
  return 1;
}

// Sorts the combined rows by the ORDER BY items; with no ORDER BY they stay as the set operation
// left them.
int SQLBiQuery::applyOrder(SQLResult* rows) {
  SQLTerms* items = orderBy();
  if (items == nullptr || rows == nullptr) return 1;
  const uint32_t n = items->count();
  auto* keys = new SortKey[n + 1];
  for (uint32_t i = 0; i < n; ++i) {
    SQLOrder* item = items->at(i)->asOrder();
    keys[i] = SortKey{item->position(), item->ascending(), 0};
  }
  // Position -1 ends the key list, hence the n + 1 keys: two ORDER BY items make three.
  keys[n] = SortKey{-1, 0, 0};
  // The keys are passed as a plain run of int32_t values, so the layout of SortKey is part of this
  // call.
  rows->sort(reinterpret_cast<const int32_t*>(keys), 0, 0);
  delete[] keys;
  return 1;
}

int SQLBiQuery::execute() {
  if (left_ == nullptr || right_ == nullptr) return failFrom(nullptr);
  if (left_->execute() == 0) return failFrom(left_);
  if (right_->execute() == 0) return failFrom(right_);
  // A cancelled operand ends its walk without rows and without an error:
  // so does the set operation (the run reports the cancel).
  if (isCancelled() != 0) {
    setResult(nullptr);
    return 1;
  }
  SQLResult* rows = left_->takeResult();
  if (rows == nullptr) return failFrom(left_);
  // Stored at once, so this query holds the left rows even if a later step fails.
  setResult(rows);
  // Both sides get the same sort without keys before they are combined. The statement's own order
  // comes afterwards, in applyOrder, since sorting by it earlier would put the two sides in
  // different orders.
  rows->sort(nullptr, 0, 0);
  SQLResult* other = right_->takeResult();
  if (other == nullptr) return failFrom(right_);
  other->sort(nullptr, 0, 0);
  switch (op_) {
    // The second argument is true for UNION ALL, which keeps duplicates.
    case kUnion: rows->unionWith(other, isDistinct() == 0); break;
    case kIntersect: rows->intersect(other); break;
    case kMinus: rows->minusWith(other); break;
    default:
      // Of the four branches this is the one that releases other; after the three combining calls
      // it is not touched here again.
      SQLTerm::release(other);
      return failFrom(nullptr);
  }
  return applyOrder(rows);
}

int SQLBiQuery::closeFiles() {
  if (left_ == nullptr || right_ == nullptr) return 0;
  if (left_->closeFiles() == 0) return 0;
  return right_->closeFiles() != 0 ? 1 : 0;
}

int SQLBiQuery::printPlan(String& out, int32_t level, int32_t options, int32_t* counter) {
  appendIndent(out, level);
  toSQL(out);
  appendNewline(out);
  if (left_ != nullptr) left_->printPlan(out, level + 1, options, counter);
  appendIndent(out, level + 1);
  out.append("------------ ").append(opName(op_));
  appendNewline(out);
  if (right_ != nullptr) right_->printPlan(out, level + 1, options, counter);
  return 1;
}

int SQLBiQuery::toSQL(String& out) {
  if (left_ == nullptr || right_ == nullptr) return 0;
  if (left_->toSQL(out) == 0) return 0;
  out.append(" ").append(opName(op_)).append(" ");
  if (isDistinct() == 0) out.append("ALL ");
  // A chain groups to the left, so only a nested right operand needs parentheses: a MINUS (b UNION
  // c) without them would read as (a MINUS b) UNION c.
  const bool nested = right_->asBiQuery() != nullptr;
  if (nested) out.append("(");
  if (right_->toSQL(out) == 0) return 0;
  if (nested) out.append(")");
  if (orderBy() != nullptr) {
    out.append(" ORDER BY ");
    if (orderBy()->toSQL(out) == 0) return 0;
  }
  return 1;
}

int SQLBiQuery::setCancelled(int on) {
  SQLQuery::setCancelled(on);
  if (left_ != nullptr) left_->setCancelled(on);
  if (right_ != nullptr) right_->setCancelled(on);
  return 1;
}

// Splits the range between the two operands and the combining step, roughly a third each. For 0 to
// 100 the shares are 0 to 33, 34 to 66 and 67 to 100.
int SQLBiQuery::setProgress(ProgressCallback callback, void* context, uint32_t low, uint32_t high) {
  if (low == 0 && high == 0) high = 100;
  SQLStatement::setProgress(callback, context, low, high);
  if (left_ != nullptr && right_ != nullptr) {
    left_->setProgress(callback, context, low, scalePercent(33));
    right_->setProgress(callback, context, scalePercent(34), scalePercent(66));
  }
  // Comes last because scalePercent works from the range set above; narrowing it earlier would
  // shift the operands' shares.
  SQLStatement::setProgress(callback, context, scalePercent(67), high);
  return 1;
}

// Builds a new set operation over the normalized operands and leaves this one as it is. The ORDER
// BY list is shared, with a reference added for the copy.
SQLStatement* SQLBiQuery::normalized() {
  auto normal = [](SQLQuery* operand) -> SQLQuery* {
    if (operand == nullptr) return nullptr;
    SQLQuery* q = queryOf(operand->normalized());
    return q;
  };
  auto* copy = new SQLBiQuery(op_, normal(left_), isDistinct() == 0 ? 1 : 0, normal(right_));
  if (orderBy() != nullptr) {
    orderBy()->addRef();
    copy->setOrderBy(orderBy());
  }
  return copy;
}

int SQLBiQuery::equals(SQLTerm* other) {
  SQLStatement* statement = other != nullptr ? other->asStatement() : nullptr;
  SQLQuery* query = queryOf(statement);
  SQLBiQuery* set = query != nullptr ? query->asBiQuery() : nullptr;
  if (set == nullptr || set->queryFlags() != queryFlags() || set->op_ != op_) return 0;
  // Two missing operands count as equal, one missing does not. Sides are compared in place, so a
  // UNION b does not equal b UNION a.
  auto same = [](SQLQuery* a, SQLQuery* b) { return a == nullptr ? b == nullptr : b != nullptr && a->equals(b) != 0; };
  return same(left_, set->left_) && same(right_, set->right_) ? 1 : 0;
}

int SQLBiQuery::refersTo(SQLTerm* term) {
  return (left_ != nullptr && left_->refersTo(term) != 0) || (right_ != nullptr && right_->refersTo(term) != 0) ? 1
                                                                                                                : 0;
}

int SQLBiQuery::totalCount() {
  return (left_ != nullptr ? left_->totalCount() : 0) + (right_ != nullptr ? right_->totalCount() : 0);
}

void SQLBiQuery::collectTables(SQLTerms* tables, Vector* marks, int flag) {
  SQLQuery::collectTables(tables, marks, flag);
  if (left_ != nullptr) left_->collectTables(tables, marks, flag);
  if (right_ != nullptr) right_->collectTables(tables, marks, flag);
}

void SQLBiQuery::resetOnce() {
  SQLQuery::resetOnce();
  if (left_ != nullptr) left_->reset();
  if (right_ != nullptr) right_->reset();
}

// ---- query services ----

int SQLBiQuery::hasResultRows() {
  // One row on either side is enough for a UNION, so the right operand is not asked once the left
  // answers 1.
  if (op_ == kUnion) {
    if (left_ != nullptr && left_->hasResultRows() == 1) return 1;
    return right_ != nullptr ? right_->hasResultRows() : 0;
  }
  // An intersection or difference may be empty though both operands have
  // rows: only the combined rows tell.
  if (execute() == 0) return 0;
  return result() != nullptr && result()->rowCount() > 0 ? 1 : 0;
}

// Answers yes only when both operands are provably empty, which suffices for all three operators.
// An INTERSECT with one empty side still gives 0, meaning not proven. The caller's flag is written
// only on yes, so it must be set beforehand.
int SQLBiQuery::isProvablyEmpty(int32_t* flag) {
  int32_t leftFlag = 0;
  int32_t rightFlag = 0;
  if (left_ == nullptr || right_ == nullptr) return 0;
  if (left_->isProvablyEmpty(&leftFlag) == 0 || leftFlag == 0) return 0;
  if (right_->isProvablyEmpty(&rightFlag) == 0 || rightFlag == 0) return 0;
  if (flag != nullptr) *flag = 1;
  return 1;
}

// Refuses the condition but still uses up the caller's reference to it.
SQLIterator* SQLBiQuery::attachCondition(SQLCondition* condition) {
  SQLTerm::release(condition);
  return nullptr;
}

SQLQuery* SQLBiQuery::membershipCondition(SQLExpr* value, int32_t op) {
  if (left_ == nullptr || right_ == nullptr) {
    SQLTerm::release(value);
    return nullptr;
  }
  // Each operand's call uses up one reference to value and the caller brought one, so a second is
  // needed. That is also why the failure path below releases the two new queries but not value.
  value->addRef();
  SQLQuery* left = left_->membershipCondition(value, op);
  SQLQuery* right = right_->membershipCondition(value, op);
  if (left == nullptr || right == nullptr) {
    SQLTerm::release(left);
    SQLTerm::release(right);
    return nullptr;
  }
  return new SQLBiQuery(op_, left, isDistinct() == 0 ? 1 : 0, right);
}

SQLQuery* SQLBiQuery::expandIterators(SQLTerms* variables, SQLTerms* tables, int mode) {
  SQLQuery* left = left_ != nullptr ? left_->expandIterators(variables, tables, mode) : nullptr;
  SQLQuery* right = right_ != nullptr ? right_->expandIterators(variables, tables, mode) : nullptr;
  return new SQLBiQuery(op_, left, isDistinct() == 0 ? 1 : 0, right);
}

int SQLBiQuery::dependsOnlyOn(SQLTerms* tables, int mode) {
  if (left_ != nullptr && left_->dependsOnlyOn(tables, mode) == 0) return 0;
  if (right_ != nullptr && right_->dependsOnlyOn(tables, mode) == 0) return 0;
  return 1;
}

int SQLBiQuery::rebindTerms(SQLTerms* tables, SQLTable* replacement) {
  if (left_ != nullptr) left_->rebindTerms(tables, replacement);
  if (right_ != nullptr) right_->rebindTerms(tables, replacement);
  return 1;
}

// Both sides must have an index column, because each operand finds its rows separately.
int SQLBiQuery::whereHasIndexColumn() {
  return left_ != nullptr && right_ != nullptr && left_->whereHasIndexColumn() == 1 &&
                 right_->whereHasIndexColumn() == 1
             ? 1
             : 0;
}

int SQLBiQuery::usesTable(SQLTable* table) {
  return (left_ != nullptr && left_->usesTable(table) != 0) || (right_ != nullptr && right_->usesTable(table) != 0)
             ? 1
             : 0;
}

// The last operand describes the columns, as in buildSelectList; this also serves a SELECT *
// operand, for which no own list was made.
SQLExpr* SQLBiQuery::selectItem(int32_t position) {
  return right_ != nullptr ? right_->selectItem(position) : nullptr;
}

int32_t SQLBiQuery::selectCount() { return right_ != nullptr ? right_->selectCount() : 0; }

}  // namespace lomasql
