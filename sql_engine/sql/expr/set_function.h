// SQLSetFunc: the node of the aggregate functions COUNT, SUM, AVG, MIN and
// MAX, with or without DISTINCT, and COUNT(*), as the parser builds, checks
// and prints it and as a grouped query runs it.
//
// A query runs its aggregates in phases it switches for all of them at once
// (setFuncPhase): start once per run (evaluate then passes the argument's
// value through, for the query to store in the aggregate's column of each
// row), then per group startGroup (evaluate accumulates the value stored in
// the group context's current row), finish (evaluate gives the result and,
// with the store flag, writes it into the group context's current row).
//
// Contracts: the node holds one reference to its argument (none for
// COUNT(*)) and to its accumulator; DISTINCT is dropped for MIN and MAX when
// the node is made. The group context is borrowed: the query that registers
// the node outlives it in every run.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/numbers/fixed_point.h"
#include "sql_engine/sql/expr/function_node.h"

namespace lomasql {

class SQLConstTable;
class SQLTable;

class SQLSetFunc : public SQLFunc {
 public:
  enum Phase : int32_t { kStart = 0, kStartGroup = 1, kFinish = 2, kStoreResults = 3 };

  static constexpr int32_t kCount = 75;
  static constexpr int32_t kSum = 76;
  static constexpr int32_t kAvg = 77;
  static constexpr int32_t kMin = 78;
  static constexpr int32_t kMax = 79;

  // The running state of one group. The node keeps the state of the group
  // it is working on; a query that runs many groups at once keeps one state
  // a group and exchanges it with the node's (swapAccumulation) to finish
  // it. A state holds one reference to its accumulator and, for DISTINCT,
  // the set of the group's values; release() drops both, releaseSum() the
  // accumulator and the sum alone (a sum changing its form mid-group keeps
  // the values seen). (The wide members
  // come first and the narrow ones share the last word: a grouping of a
  // million groups keeps a state for each of its aggregates in every group.)
  struct Accumulation {
    Accumulation() : intSum(0) {}
    SQLConst* accumulator = nullptr;   // one reference, or null
    SQLConstTable* distinctSet = nullptr;  // owned, DISTINCT only: one reference a value
    // A SUM or AVG runs in intSum while every value is an INTEGER and the
    // sum stays in the 32-bit range, and in numSum while a NUMERIC sum takes
    // NUMERIC and INTEGER values: no constant a row. While a sum is pending
    // (pending), accumulator (still not null) is stale and settle() makes it
    // the constant of the pending sum.
    // An AVG whose sum would leave the range of its type (NUMERIC
    // arithmetic, or a FLOAT's) goes on in doubles instead (inDoubles; no
    // accumulator then): its values are within range, and so is their
    // average. The sum is compensated (carry keeps what each addition
    // rounded off) and kept at 2^-64 of the values, so that a sum of the
    // largest FLOATs stays finite.
    struct DoubleSum {
      double sum;
      double carry;
    };
    // One of them at a time: intSum while pending is kInteger, numSum while
    // it is kNumeric, scaled while inDoubles (pending then kNone). A state
    // is kept for every aggregate of every group, so it keeps them in one
    // place.
    union {
      int64_t intSum;
      FixedPoint numSum;
      DoubleSum scaled;
    };
    int32_t count = -1;                // values counted; -1 before the first start
    enum class Pending : uint8_t { kNone, kInteger, kNumeric };
    Pending pending = Pending::kNone;
    // The sum left the NUMERIC range: later values change nothing, and the
    // result is the overflow (a sum that started over would be wrong).
    bool overflowed = false;
    bool inDoubles = false;
    void release();
    void releaseSum();
    // Adds x to the double sum.
    void addDouble(double x);
    // The mean of the double sum over count values.
    double doubleMean() const;
    // A finished group's values are not needed for its results: the set
    // goes, the count and the accumulator stay.
    void dropDistinctSet();
  };

  // A group's state in two words, where that is all it needs: a COUNT
  // without DISTINCT (its count), a SUM or AVG without DISTINCT while every
  // value is an INTEGER and their sum stays in the 32-bit range (the count
  // and the sum). A grouping of many groups keeps these in place of states
  // (a state holds a reference to a value besides): stateOf makes the state
  // a tally stands for when it is needed.
  struct Tally {
    int32_t count = -1;  // as Accumulation::count
    int32_t sum = 0;     // SUM and AVG: the sum of the values counted
  };

  // Takes over the reference to argument (null: COUNT(*)).
  SQLSetFunc(int32_t kind, SQLExpr* argument, bool distinct);
  ~SQLSetFunc() override;
  void relocate() override;

  SQLSetFunc* asSetFunc() override { return this; }
  bool isDistinct() const { return distinct_; }
  bool isCountStar() const { return kind() == kCount && argument_ == nullptr; }

  // The query whose current row holds the aggregate's values, and the
  // aggregate's column in it; 1.
  int setGroupContext(SQLTable* query, int32_t index);
  int32_t resultIndex() const { return resultIndex_; }
  // Pass-through mode; count 0; no accumulator; the distinct set dropped.
  void start();
  // Accumulate mode; count 0; no accumulator; the distinct set dropped.
  void startGroup();
  // Final mode; count and accumulator stay, the distinct set is dropped.
  void finish();
  // The same for a finished group's state taken over by swapAccumulation.
  void dropDistinctSet() { state_.dropDistinctSet(); }
  void setStoreResults() { flags_ |= kStoreFlag; }
  bool storesResults() const { return (flags_ & kStoreFlag) != 0; }
  // True, with its number, when the finished group's result is an INTEGER
  // known without its constant made: a COUNT, or a SUM whose INTEGER sum
  // is pending. result() would give SQLIntConst::fromInt(*value) then.
  bool integerResult(int32_t* value) const;
  // Whether evaluate() now gives the argument's value (the start phase).
  bool passesValuesThrough() const { return (flags_ & kModeMask) == kPassThrough; }
  // Adds one row's value to the group (consumes it; null: no value). A
  // NULL is counted by COUNT(*) only; with DISTINCT a repeated value is
  // not counted.
  void accumulate(SQLConst* value);
  // The same into a group's state (with DISTINCT, into its set).
  void accumulate(Accumulation& state, SQLConst* value);
  // Adds a NUMERIC number at the default decimals to a SUM or AVG exactly
  // as accumulate adds the constant of it (the value of a NUMERIC operand
  // read without its constant); false, with nothing changed, where the
  // constant is to be accumulated instead: another kind, DISTINCT, the
  // group's first value (the sum starts as that constant), a sum that is
  // no NUMERIC one or is beyond NUMERIC arithmetic.
  bool accumulateNumber(Accumulation& state, const FixedPoint& number);
  // The same for an INTEGER value (the value of an INTEGER operand read
  // without its constant), exactly as accumulate adds the constant of it.
  bool accumulateInteger(Accumulation& state, int32_t value);
  // Counts one value into a MIN or MAX that keeps its accumulator: the
  // caller knows the value is there and no better than the accumulator
  // (accumulate would drop it after counting it). False, with nothing
  // changed, for another node or a state without an accumulator.
  bool countKept(Accumulation& state);
  // Counts one row whose value is there (no NULL, no empty value) into a
  // COUNT without DISTINCT, as accumulate counts that value: a count's
  // result is its count alone. False, with nothing changed, for any other
  // node.
  bool countValue(Accumulation& state);
  // Counts rows rows into COUNT(*) or into a COUNT without DISTINCT whose
  // value is there in each of them (rows at least 0; the count stops at the
  // largest INTEGER). False, with nothing changed, for any other node.
  bool countRows(Accumulation& state, int64_t rows);
  // Whether the node's group states may be tallies: a COUNT's always
  // (talliesCount: every value goes through tallyValue, tallyRows), a SUM's
  // or AVG's while their values go through tallyInteger.
  bool tallies() const { return !distinct_ && (kind() == kCount || kind() == kSum || kind() == kAvg); }
  bool talliesCount() const { return !distinct_ && kind() == kCount; }
  // accumulate(state, value) on a COUNT's tally, or on any tally for a
  // value that is a NULL or null (consumes value).
  void tallyValue(Tally& tally, SQLConst* value) const;
  // countRows on a COUNT's tally (rows at least 0).
  void tallyRows(Tally& tally, int64_t rows) const;
  // accumulate of an INTEGER of value on a SUM's or AVG's tally; false, with
  // nothing changed, where the sum would leave the 32-bit range (the state
  // is to be made of the tally, and the value accumulated there).
  bool tallyInteger(Tally& tally, int32_t value) const;
  // The state a tally stands for (a new state, its references its own): it
  // finishes, and takes further values, as the state that accumulating the
  // tally's values would have left.
  Accumulation stateOf(const Tally& tally) const;
  int32_t count() const { return state_.count; }
  // Exchanges the node's state with state.
  void swapAccumulation(Accumulation& state);

  // By mode: the argument's value; nothing (the group context's stored
  // value accumulated); the group's result (COUNT an INTEGER; SUM, MIN,
  // MAX the accumulator, an INTEGER SUM beyond the 32-bit range as an
  // exact NUMERIC; AVG the mean, a FLOAT for INTEGER and FLOAT sums; for
  // an empty group the INTEGER NULL, or for a text, binary or DATE result
  // the empty value that is that family's NULL).
  SQLConst* evaluate() override;
  void collectTables(SQLTerms* tables, Vector* marks, int flag) override;
  void reset() override;

  SQLExpr* arg(int32_t i) override { return i == 0 ? argument_ : nullptr; }
  int32_t argCount() override { return 1; }
  int acceptsArgCount(int32_t n) override { return n == 1 ? 1 : 0; }
  // SUM and AVG take numeric arguments only (an untyped one is refused);
  // COUNT, MIN and MAX any.
  int checkArgTypes(int32_t i, SQLExpr* argument, int32_t count) override;
  // A new node of the same kind and DISTINCT over the single element.
  SQLExpr* build(SQLTerms* arguments) override;
  int containsAggregate() override { return 1; }
  // Reports the node (a new reference) to the grouping statement query.
  int registerAggregates(SQLTerm* query) override;
  // Aggregates are not bound to a table row: the node itself.
  SQLExpr* bind(SQLTerms* variables, SQLTerms* tables, int flag) override;
  int compare(SQLExpr* other) override;
  // "sum(DISTINCT a)", "count(*)".
  int toSQL(String& out) override;

 private:
  static constexpr int32_t kPassThrough = 0x2;
  static constexpr int32_t kAccumulate = 0x4;
  static constexpr int32_t kFinal = 0x8;
  static constexpr int32_t kModeMask = kPassThrough | kAccumulate | kFinal;
  static constexpr int32_t kStoreFlag = 0x10;

  void setMode(int32_t mode) { flags_ = (flags_ & ~kModeMask) | mode; }
  void restartGroup();
  // True when value was not in the state's distinct set yet (the set keeps
  // one reference of its own to each value entered).
  bool addDistinct(Accumulation& state, SQLConst* value);
  static constexpr uint32_t kFirstDistinctBuckets = 7;
  SQLConst* result();
  // The result of a SUM, AVG, MIN or MAX that counted no value.
  SQLConst* emptyResult();
  bool accumulateSum(Accumulation& state, SQLConst* value);
  // For an AVG whose sum would pass the NUMERIC range by adding addend to
  // sum: the state goes on in doubles from their sum, true. False for any
  // other kind, whose sum is the overflow.
  bool averageInDoubles(Accumulation& state, double sum, double addend);
  // Makes the state's accumulator hold its pending sum (see Accumulation).
  static void settleSum(Accumulation& state);
  // Adds value to the INTEGER sum the state holds (pending or as its
  // INTEGER accumulator); past the 32-bit range the sum goes on as an
  // exact NUMERIC.
  static void addToIntegerSum(Accumulation& state, int32_t value);
  void settleSum() { settleSum(state_); }
  // Whether the argument is of an INTEGER type (its sums may be widened).
  bool integerArgument();

  SQLExpr* argument_;  // one reference, or null for COUNT(*)
  bool distinct_;
  int32_t resultIndex_ = -1;        // column in the group context's rows
  int32_t flags_ = kPassThrough;    // mode and store flag
  SQLTable* groupContext_ = nullptr;  // borrowed
  Accumulation state_;                // the group being worked on
};

// Gives every aggregate among the list's expressions the phase (a null
// list is accepted); stops at the first entry that is no expression. 1.
int setFuncPhase(SQLTerms* list, int32_t phase);

}  // namespace lomasql
