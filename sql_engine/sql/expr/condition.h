// SQLCondition: the root of every boolean expression of a statement (WHERE
// of a query, DELETE and UPDATE, HAVING of a query), and the classes that
// carry the boolean structure: SQLConjunction (AND), SQLDisjunction (OR)
// and SQLFalse (the constants TRUE and FALSE).
//
// Contracts:
//  - Conditions are two-valued: NULL equals NULL and sorts below every other
//    value; a condition whose operand gives no value is false.
//  - andWith, andOrdered and orWith consume their argument (its reference
//    passes into the result or is released) and return a new reference,
//    which may be the receiver or the argument. normalize and bind consume
//    nothing. An absent (null) condition means "no condition"; every
//    operation taking a condition accepts null.
//  - After normalize(0) no connective, comparison, interval or constant
//    carries the NOT mark; the result is an AND of ORs whose AND parts form
//    one chain of two-part conjunctions.
//  - Index ranges go to an SQLRangeTarget: the iterator of the table being
//    searched. A range request adds a superset of the qualifying rows; the
//    caller still tests every row found with the whole condition.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/values/sql_expr.h"

namespace lomasql {

class SQLColumn;
class SQLComparison;
class SQLConjunction;
class SQLConst;
class SQLDisjunction;
class SQLFalse;
class SQLIn;
class SQLInterval;
class SQLLike;
class SQLQuantified;
class String;

// Range modes of the index-range protocol.
namespace rangemode {
inline constexpr int32_t kStart = 0;      // start afresh
inline constexpr int32_t kPush = 1;       // push a new set
inline constexpr int32_t kUnite = 2;      // unite with the previous set
inline constexpr int32_t kIntersect = 3;  // intersect with the previous set
inline constexpr int32_t kEmpty = 4;      // an empty set (combineRanges only)
}  // namespace rangemode

// Outer-join modes of test and addRanges.
namespace ojmode {
inline constexpr int32_t kAll = 0;        // every condition counts
inline constexpr int32_t kSkipMarked = 1; // a marked leaf counts as true
inline constexpr int32_t kSkipPlain = 2;  // an unmarked leaf counts as true
}  // namespace ojmode

// The iterator side of index ranges: the iterator of the table a condition
// searches implements it. Not a heap object; conditions never keep it.
class SQLRangeTarget {
 public:
  virtual ~SQLRangeTarget() = default;
  // The table object that columns of the searched table point at.
  virtual SQLTerm* searchedTable() = 0;
  // Adds the range [low, high] of column's index in range mode; takes over
  // one reference to each bound (null: that side open). 1 on success.
  virtual int addRange(SQLColumn* column, SQLConst* low, SQLConst* high, int32_t mode) = 0;
  // Combines the two newest record sets (2 unite, 3 intersect) or pushes an
  // empty set (4). 1 on success.
  virtual int combineRanges(int32_t mode) = 0;
  // Asks the table file to open the index of column; 0 when it refuses.
  virtual int tableAccepts(SQLColumn* column) = 0;
  // As addRange for a range open at one end, which may hold most of the
  // table: the target may then take every record instead, as a scan reads
  // them for less than the index walk.
  virtual int addWideRange(SQLColumn* column, SQLConst* low, SQLConst* high, int32_t mode) {
    return addRange(column, low, high, mode);
  }
  // Every record in range mode: what a range that cannot narrow the search
  // adds. 1 on success.
  int addEveryRecord(int32_t mode);
  // As addRange with an INTEGER value of that number at both ends (which
  // the default makes): for a value read in place, with no value made.
  virtual int addIntegerPoint(SQLColumn* column, int32_t value, int32_t mode);
};

class SQLCondition : public SQLExpr {
 public:
  explicit SQLCondition(int32_t outerJoin) : outerJoin_(outerJoin), negated_(0) {}
  SQLCondition(const SQLCondition&) = delete;
  SQLCondition& operator=(const SQLCondition&) = delete;

  SQLCondition* asCondition() override { return this; }

  int32_t outerJoin() const { return outerJoin_; }
  int32_t negated() const { return negated_; }
  void toggleNot() { negated_ ^= 1; }

  // ---- condition protocol ----
  virtual SQLCondition* andWith(SQLCondition* other);
  virtual SQLCondition* andOrdered(SQLCondition* other);
  virtual SQLCondition* orWith(SQLCondition* other);
  virtual SQLComparison* asComparison() { return nullptr; }
  virtual SQLConjunction* asConjunction() { return nullptr; }
  virtual SQLDisjunction* asDisjunction() { return nullptr; }
  virtual SQLFalse* asFalse() { return nullptr; }
  virtual SQLIn* asIn() { return nullptr; }
  virtual SQLInterval* asInterval() { return nullptr; }
  virtual SQLLike* asLike() { return nullptr; }
  virtual SQLQuantified* asQuantified() { return nullptr; }
  // The truth for the current rows (outer-join mode as in ojmode).
  virtual int test(int32_t mode) = 0;
  // Positive: evaluate this before other; negative: after; 0 either.
  virtual int selectivity(SQLCondition* other);
  virtual int isInner() { return outerJoin_ == 0 ? 1 : 0; }
  // Appends the plan lines; flags 1 marks an index condition.
  virtual int explain(String& out, int32_t level, int32_t flags, void* context);
  int hasIndexColumn() { return indexColumn() != nullptr ? 1 : 0; }
  virtual int indexesTable(SQLTerm* /*table*/) { return 0; }
  virtual SQLColumn* indexColumn() { return nullptr; }
  // A new reference to the equivalent of this (negate 0) or of NOT this
  // (negate 1) in normal form, or null for no condition.
  virtual SQLCondition* normalize(int negate) = 0;
  virtual int addRanges(SQLRangeTarget* /*target*/, int32_t /*rangeMode*/, int32_t /*ojMode*/) { return 1; }
  virtual int32_t setOuterJoin(int32_t flag) {
    outerJoin_ = flag;
    return flag;
  }
  virtual int orientToTable(SQLTerm* /*table*/) { return 1; }
  virtual int offerToTable(SQLRangeTarget* /*target*/) { return 1; }

  // ---- expression protocol ----
  int equals(SQLTerm* other) override { return other == this ? 1 : 0; }
  // The kind order; subclasses break ties.
  int compare(SQLExpr* other) override;

  // Kind rank of the canonical order: constant 0, conjunction 1, cell 2,
  // comparison 3, IN 4, LIKE 5, interval 6, quantified 7, EXISTS 8,
  // disjunction 9, other 10.
  static int kindRank(SQLExpr* condition);
  // Evaluation rank of selectivity: "=" comparison 6, IN 5, LIKE 4,
  // interval 3, anything else 2.
  static int evaluationRank(SQLCondition* condition);

 protected:
  void setNegated(int32_t on) { negated_ = on != 0 ? 1 : 0; }
  // Whether the outer-join mode makes this leaf count as true at once.
  bool skippedByMode(int32_t mode) const {
    return (mode == ojmode::kSkipMarked && outerJoin_ != 0) || (mode == ojmode::kSkipPlain && outerJoin_ == 0);
  }
  // The new conjunction or disjunction of this and other in kind order
  // (other's reference taken over, one added to this).
  SQLCondition* plainAnd(SQLCondition* other);
  SQLCondition* plainOr(SQLCondition* other);

 private:
  int32_t outerJoin_;  // nonzero: belongs to the outer-join part
  int32_t negated_;    // the NOT mark (for SQLFalse: its value)
};

// Order of two conditions either of which may be null (null first).
int compareTerms(SQLCondition* a, SQLCondition* b);

// Whether both conditions carry the outer-join mark or neither does: only
// such two merge into one condition. A marked condition decides which rows
// of an outer-joined table join; one without the mark is tested on the
// joined row, also on the row of NULLs.
inline bool sameJoinPart(const SQLCondition* a, const SQLCondition* b) {
  return (a->outerJoin() != 0) == (b->outerJoin() != 0);
}

// The constants: the NOT mark is the value (0 FALSE, 1 TRUE).
class SQLFalse : public SQLCondition {
 public:
  SQLFalse(int value, int32_t outerJoin) : SQLCondition(outerJoin) { setNegated(value); }
  // The shared FALSE with a reference added for the caller.
  static SQLFalse* falseValue();
  static void relocateStatics();

  int value() const { return negated(); }
  SQLFalse* asFalse() override { return this; }
  int equals(SQLTerm* other) override;
  int toSQL(String& out) override;
  SQLCondition* andWith(SQLCondition* other) override;
  SQLCondition* orWith(SQLCondition* other) override;
  int test(int32_t mode) override;
  SQLCondition* normalize(int negate) override;
};

// AND and OR of two conditions, each part an owned reference or null.
class SQLConnective : public SQLCondition {
 public:
  // Takes over both references.
  SQLConnective(SQLCondition* left, SQLCondition* right) : SQLCondition(0), left_(left), right_(right) {}
  ~SQLConnective() override;
  void relocate() override;

  SQLCondition* left() const { return left_; }
  SQLCondition* right() const { return right_; }

  int equals(SQLTerm* other) override;
  int prepare() override;
  int refersTo(SQLTerm* term) override;
  int totalCount() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;
  int containsAggregate() override;
  int registerAggregates(SQLTerm* query) override;
  int dependsOnly(SQLTerms* tables, int mode) override;
  int setCancelled(int flag) override;
  int rebind(SQLTerms* tables, SQLTable* newTable) override;
  int usesTable(SQLTable* table) override;
  int isInner() override;
  SQLColumn* indexColumn() override;
  int32_t setOuterJoin(int32_t flag) override;
  int orientToTable(SQLTerm* table) override;
  int offerToTable(SQLRangeTarget* target) override;

 protected:
  // The part's text, in parentheses when it is a disjunction and wrap is set.
  static int partToSQL(String& out, SQLCondition* part, bool wrap);

 private:
  SQLCondition* left_;   // owned, or null
  SQLCondition* right_;  // owned, or null
};

class SQLConjunction : public SQLConnective {
 public:
  using SQLConnective::SQLConnective;
  SQLConjunction* asConjunction() override { return this; }
  // The leftmost leaf of a chain of conjunctions (borrowed).
  SQLCondition* firstLeaf();

  int toSQL(String& out) override;
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  SQLCondition* andWith(SQLCondition* other) override;
  SQLCondition* andOrdered(SQLCondition* other) override;
  SQLCondition* orWith(SQLCondition* other) override;
  int test(int32_t mode) override;
  int selectivity(SQLCondition* other) override;
  int explain(String& out, int32_t level, int32_t flags, void* context) override;
  int indexesTable(SQLTerm* table) override;
  SQLCondition* normalize(int negate) override;
  int addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) override;
};

class SQLDisjunction : public SQLConnective {
 public:
  using SQLConnective::SQLConnective;
  SQLDisjunction* asDisjunction() override { return this; }

  int compare(SQLExpr* other) override;
  int toSQL(String& out) override;
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  int test(int32_t mode) override;
  int explain(String& out, int32_t level, int32_t flags, void* context) override;
  int indexesTable(SQLTerm* table) override;
  SQLCondition* normalize(int negate) override;
  int addRanges(SQLRangeTarget* target, int32_t rangeMode, int32_t ojMode) override;
};

// The condition of an expression (borrowed), or null.
inline SQLCondition* conditionOf(SQLTerm* term) {
  SQLExpr* e = term != nullptr ? term->asExpr() : nullptr;
  return e != nullptr ? e->asCondition() : nullptr;
}

}  // namespace lomasql
